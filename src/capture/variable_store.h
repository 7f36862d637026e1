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
// such variable is decided again without parsing it twice. An entry is
// placed by the variable name's NameValueList::hash_of, at the first of two
// places that is free or held by the same name (else at the first), so that
// the values of one block seldom push out each other however many there
// are. An entry answers only for its text exactly, so a variable changed
// since (appended to, reset) is tested anew; what it answers depends on the
// text alone, so an entry left behind by a name that moved answers rightly
// too.
struct NumberMemo {
  static constexpr size_t kSize = 64;
  struct Entry {
    CaptureText text;
    double value = 0;
    uint32_t name_hash = 0;
    bool used = false;
    bool number = false;
  };
  std::array<Entry, kSize> entries{};
  void remember(uint32_t name_hash, std::string_view text, bool number, double value) {
    Entry& e = place_for(name_hash);
    e.text.assign(text);
    e.value = value;
    e.name_hash = name_hash;
    e.used = !text.empty();
    e.number = number;
  }
  // True when `text` is held at a place of `name_hash`, with what
  // is_number_text gives it.
  bool recall(uint32_t name_hash, std::string_view text, bool& number, double& value) const {
    for (const Entry* e : {&first(name_hash), &second(name_hash)}) {
      if (e->used && same_text(e->text.view(), text)) {
        number = e->number;
        value = e->value;
        return true;
      }
    }
    return false;
  }
  void clear() {
    for (Entry& e : entries) e.used = false;
  }

 private:
  Entry& first(uint32_t h) { return entries[h % kSize]; }
  Entry& second(uint32_t h) { return entries[(h >> 16) % kSize]; }
  const Entry& first(uint32_t h) const { return entries[h % kSize]; }
  const Entry& second(uint32_t h) const { return entries[(h >> 16) % kSize]; }
  Entry& place_for(uint32_t h) {
    Entry& a = first(h);
    if (!a.used || a.name_hash == h) return a;
    Entry& b = second(h);
    return !b.used || b.name_hash == h ? b : a;
  }
};

// Working space of the slot composer (output_items.cc), kept from item to
// item for its buffers.
struct SlotWork {
  std::string text, line, piece;  // a composed value and its pieces
  std::string slots_object;       // a slots object named for the item
  SlotsPlan plan;                 // a plan read for one item
  NumberRewrite number;           // a value rewritten as a number
};

struct VariableStore {
  std::optional<NameValueList> memory;  // memory_names / memory_values
  // Lists released by an item save, kept for their storage: the next pass
  // takes them emptied instead of making new ones. Never read for values.
  std::optional<NameValueList> memory_spare;
  NumberMemo numbers;             // see NumberMemo
  NumberRewrite capture_scratch;  // reused by the store of captured values
  SlotWork slot_work;             // see SlotWork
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
