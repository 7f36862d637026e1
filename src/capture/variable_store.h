// The variable store: captured values by name, with the caches that make a
// store and a reset cheap. The store is in memory or in the specification
// object the search names (SearchState::variable_object).
#ifndef KIVRA_CAPTURE_VARIABLE_STORE_H_
#define KIVRA_CAPTURE_VARIABLE_STORE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "host/lists.h"
#include "pattern/capture_list.h"
#include "spec/search_def.h"

namespace kivra {

// The numbers the variable store recognised last: their texts as
// is_number_text rewrote them, and their values. A slot composed of one
// such variable is recognised again without parsing it twice.
struct NumberMemo {
  static constexpr size_t kSize = 8;
  std::array<CaptureText, kSize> texts;
  std::array<double, kSize> values{};
  size_t next = 0;
  void remember(std::string_view text, double value) {
    texts[next].assign(text);
    values[next] = value;
    next = (next + 1) % kSize;
  }
  // The value of `text` when it is one of the remembered numbers.
  bool recall(std::string_view text, double& value) const {
    if (text.empty()) return false;
    for (size_t i = 0; i < kSize; ++i) {
      if (same_text(texts[i].view(), text)) {
        value = values[i];
        return true;
      }
    }
    return false;
  }
  void clear() {
    for (CaptureText& t : texts) t.assign({});
  }
};

struct VariableStore {
  std::optional<NameValueList> memory;  // memory_names / memory_values
  // Lists released by an item save, kept for their storage: the next pass
  // takes them emptied instead of making new ones. Never read for values.
  std::optional<NameValueList> memory_spare;
  NumberMemo numbers;           // see NumberMemo
  std::string capture_scratch;  // reused by the store of captured values
  // The capture names of the patterns reset lately: a pass resets the same
  // few item patterns again and again, so each is read once.
  std::array<ResetNames, 8> reset_names;
  size_t next_reset_names = 0;  // the entry the next new pattern takes
  size_t last_reset_names = 0;  // the entry found or made last
};

// The unit names of the run and of the current search.
struct UnitLists {
  std::optional<TextVector> units_list;
  std::optional<TextVector> units_of_search;
};

// What the capture routines work on: everything the specification readers
// see, the variable store and the unit lists.
struct CaptureRun : SpecRun, VariableStore, UnitLists {};

}  // namespace kivra

#endif  // KIVRA_CAPTURE_VARIABLE_STORE_H_
