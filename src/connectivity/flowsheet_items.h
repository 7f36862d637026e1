// What the connectivity readers write: the flowsheet lists "stream_list" and
// "_equipment_" (in the output object file and in the specification file)
// and one equipment item object per unit of the flowsheet (in the output
// object file), with the steps the item readers share.
//
// Texts have no fixed width here: a captured value, a stream list, an item
// name or a text list of any length is kept whole.
#ifndef KIVRA_CONNECTIVITY_FLOWSHEET_ITEMS_H_
#define KIVRA_CONNECTIVITY_FLOWSHEET_ITEMS_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/run_context.h"
#include "host/object_file.h"
#include "table/flowsheet_lists.h"  // kStreamList, kEquipmentList

namespace kivra {

inline constexpr std::string_view kStreamVariableObject = "_stream_variable_";
inline constexpr std::string_view kCodeCrossReference = "_code_cross_reference_";

// Captures of the unit patterns.
inline constexpr std::string_view kInStreams = "#IN_STREAM_LIST";
inline constexpr std::string_view kOutStreams = "#OUT_STREAM_LIST";
inline constexpr std::string_view kEquipName = "#EQUIP_NAME";
inline constexpr std::string_view kEquipNumber = "#EQUIP_NUM";
inline constexpr std::string_view kUnitType = "#TYPE";

// The two open object files the readers write. Not owned.
struct FlowsheetFiles {
  ObjectFiles& files;
  std::string_view output;  // the output object file
  std::string_view spec;    // the specification file
};

// Makes sure "stream_list" exists in both files and "_stream_variable_" in
// the specification; with `equipment`, "_equipment_" in both files as well.
void prepare_flowsheet_objects(const FlowsheetFiles& f, bool equipment);

// Adds every word of `text` (split at runs of white space) as a member of
// `object`, first in the output object file, then in the specification.
void add_words_to_list(const FlowsheetFiles& f, std::string_view object, std::string_view text);

// The words of `text` joined by newlines, without one after the last.
std::string words_to_text_list(std::string_view text);
// Characters `first` through `last` of `line` (`last` lowered to the line's
// last character), trimmed; empty when `first` lies after `last`.
std::string column_text(std::string_view line, size_t first, size_t last);
// Replaces every `c` of `text` by a blank.
void blank_out_char(std::string& text, char c);
// True for bytes 9 to 13 and the blank.
inline bool is_white(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The captures of one unit line: names and values trimmed, in pattern order.
struct UnitCapture {
  std::string name, value;
};
using UnitCaptures = std::vector<UnitCapture>;
// The value of the first capture named `name`; empty when there is none.
std::string_view unit_value(const UnitCaptures& unit, std::string_view name);

// How a family writes its units.
struct UnitStyle {
  // Outlets are written as negative numbers: the minus signs of an inlet or
  // outlet text are blanked before its words are taken.
  bool negative_numbers = false;
  // "ITEM TYPE" follows "ITEM MODEL": the type renamed through the
  // specification's "_code_cross_reference_".
  bool item_type = false;
};

// First pass over a unit: the words of its inlet and outlet texts go to
// "stream_list", in capture order.
void list_unit_streams(const FlowsheetFiles& f, const UnitCaptures& unit, const UnitStyle& style);

// Numbers of inlets and outlets of an item written.
struct StreamCounts {
  int inlets = 0, outlets = 0;
};

// Creates the item `name` in the output object file with its "object name",
// then writes, in capture order, "INLET STREAM" and "EXIT STREAM" (text
// lists, appended; an empty list adds nothing to a slot already there),
// "EQUIPMENT NAME", "EQUIPMENT NUMBER" and "ITEM MODEL".
// Captures of other names write nothing.
StreamCounts write_unit_item(const FlowsheetFiles& f, std::string_view name,
                             const UnitCaptures& unit, const UnitStyle& style);

// A unit named by its number N: the first pass, N added to "_equipment_",
// and the item "N-EQUIP" written. `name` receives the item's name.
StreamCounts write_numbered_unit(const FlowsheetFiles& f, const UnitCaptures& unit,
                                 const UnitStyle& style, std::string& name);

}  // namespace kivra

#endif  // KIVRA_CONNECTIVITY_FLOWSHEET_ITEMS_H_
