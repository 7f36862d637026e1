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
#include "pattern/numbers.h"
#include "spec/search_def.h"

namespace kivra {

// What the variable store found the values it stored lately to be: each
// text as it was stored (a number as is_number_text rewrote it), whether it
// is a number and the value is_number_text gives it. A slot composed of one
// such variable is decided again without parsing it twice. Entries are
// placed by the variable name's NameValueList::hash_of, so that the values of
// one block do not push out each other however many there are; a later value
// of the same place takes it. An entry answers only for its text exactly, so
// a variable changed since (appended to, reset) is tested anew.
struct NumberMemo {
  static constexpr size_t kSize = 64;
  struct Entry {
    CaptureText text;
    double value = 0;
    bool used = false;
    bool number = false;
  };
  std::array<Entry, kSize> entries{};
  void remember(uint32_t name_hash, std::string_view text, bool number, double value) {
    Entry& e = entries[name_hash % kSize];
    e.text.assign(text);
    e.value = value;
    e.used = !text.empty();
    e.number = number;
  }
  // True when `text` is held at the place of `name_hash`, with what
  // is_number_text gives it.
  bool recall(uint32_t name_hash, std::string_view text, bool& number, double& value) const {
    const Entry& e = entries[name_hash % kSize];
    if (!e.used || !same_text(e.text.view(), text)) return false;
    number = e.number;
    value = e.value;
    return true;
  }
  void clear() {
    for (Entry& e : entries) e.used = false;
  }
};

struct VariableStore {
  std::optional<NameValueList> memory;  // memory_names / memory_values
  // Lists released by an item save, kept for their storage: the next pass
  // takes them emptied instead of making new ones. Never read for values.
  std::optional<NameValueList> memory_spare;
  NumberMemo numbers;             // see NumberMemo
  NumberRewrite capture_scratch;  // reused by the store of captured values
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
