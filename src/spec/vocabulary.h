// The vocabulary of a mapping specification: every kind of object the loader
// reads, every slot it reads there, what the slot's value may be and what it
// means. One table serves `kivra check` (unknown slots, values outside their
// keyword set) and the specification reference in docs/.
#ifndef KIVRA_SPEC_VOCABULARY_H_
#define KIVRA_SPEC_VOCABULARY_H_

#include <span>
#include <string>
#include <string_view>

namespace kivra {

// Kinds of specification objects whose slot names are fixed.
enum class ObjectKind {
  kGlobal,           // _global_spec_
  kSearch,           // a search object named by the search list
  kSearchItem,       // an object of a "first" or "all" search's "search object" list
  kTableSearch,      // an object of a "table" search's "search object" list
  kRefiner,          // an object of a table search object's "search refiner objects"
  kPreviewPatterns,  // _preview_patterns_ (besides its two patterns, one slot per model)
};

// How the loader reads a slot's value.
enum class SlotForm {
  kText,             // a text taken as it stands (a path, an object name)
  kPattern,          // a line pattern, one element per line
  kNameTemplate,     // a template joined into a name (quoted texts, _VARIABLE references)
  kPatternTemplate,  // a line pattern whose _VARIABLE elements are replaced by values
  kTextList,         // one item per line
  kInteger,          // a leading decimal integer; anything else reads as 0
  kKeyword,          // exactly one of `keywords` (compared case-sensitively)
  kKeywordList,      // one item per line, each item one of `keywords`
  kKeywordOpen,      // one of `keywords` has an effect; any other text has none
};

// When a search object or table search object slot is read.
enum class SlotWhen {
  kAlways,
  kTableSearch,    // search objects whose "search flag" is "table"
  kInstance,       // search objects whose "special type" holds "instance"
  kScrollItem,     // search items whose "special type" is one of the scroll kinds
  kSimple,         // table search objects of "search type" "simple"
  kScrolling,      // ... "scroll" or "scroll line num"
  kCells,          // ... "simple", "scroll" or "scroll line num"
  kNested,         // ... "nested" or "nested_embeded"
  kNestedEmbeded,  // ... "nested_embeded"
};

struct SlotSpec {
  ObjectKind kind;
  std::string_view name;
  SlotForm form;
  SlotWhen when;
  std::string_view keywords;      // '|'-separated, for the keyword forms
  std::string_view default_text;  // what an absent slot means
  std::string_view meaning;
  std::string_view example;  // a value, lines separated by '\n'
};

// Every known slot, grouped by kind in the order the loader reads them.
std::span<const SlotSpec> known_slots();

// The slot `name` of objects of `kind`, or nullptr.
const SlotSpec* find_slot(ObjectKind kind, std::string_view name);

// The known slot name of `kind` nearest to `name` (letter case ignored), when
// one is near enough to be a likely misspelling; else empty.
std::string_view nearest_slot_name(ObjectKind kind, std::string_view name);

// The keyword of `keywords` ('|'-separated) nearest to `value`, when one is
// near enough to be a likely misspelling (or differs only in letter case).
std::string_view nearest_keyword(std::string_view keywords, std::string_view value);

// True when `value` is one of the '|'-separated `keywords`.
bool is_keyword(std::string_view keywords, std::string_view value);

// The name of a kind as people call it ("search object").
std::string_view object_kind_name(ObjectKind kind);

// The specification reference (Markdown) written from the table.
std::string vocabulary_markdown();

}  // namespace kivra

#endif  // KIVRA_SPEC_VOCABULARY_H_
