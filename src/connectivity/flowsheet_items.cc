/*
 * Turns the captures of a unit line into members of the flowsheet lists and slots of an item
 * object. write_numbered_unit shows the full path: stream words into the list, the number into the
 * equipment list, then the item itself. Stream texts take the same blanking and word splitting on
 * both ways, so list and item name a stream alike. No state is kept here; results go to the object
 * files.
 */
#include "connectivity/flowsheet_items.h"

#include "capture/output_items.h"
#include "host/text_list.h"

namespace kivra {
namespace {

// Calls `each` with every word of `text`.
template <class Each>
void for_each_word(std::string_view text, Each each) {
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && is_white(text[p])) ++p;
    size_t start = p;
    while (p < text.size() && !is_white(text[p])) ++p;
    // Trailing white space leaves an empty last word, which this test drops: "S1  S2 " yields "S1"
    // from 0 and "S2" from 4, and nothing from 7.
    if (p > start) each(text.substr(start, p - start));
  }
}

bool is_stream_capture(std::string_view name) { return name == kInStreams || name == kOutStreams; }

// The stream text of a capture as the family writes it.
std::string stream_text(std::string_view value, const UnitStyle& style) {
  std::string text(value);
  // Blanking instead of erasing keeps neighbours apart: "-12-13" becomes " 12 13", two words, not
  // "1213".
  if (style.negative_numbers) blank_out_char(text, '-');
  return text;
}

// The model's type through the specification's cross reference; the model
// itself when the reference has no name for it.
std::string item_type_of(const FlowsheetFiles& f, std::string_view model) {
  std::string type(model);
  map_slot_name(f.files, f.spec, kCodeCrossReference, type);
  return type;
}

}  // namespace

void prepare_flowsheet_objects(const FlowsheetFiles& f, bool equipment) {
  f.files.create_object(f.output, kStreamList);
  f.files.create_object(f.spec, kStreamList);
  f.files.create_object(f.spec, kStreamVariableObject);
  if (!equipment) return;
  f.files.create_object(f.output, kEquipmentList);
  f.files.create_object(f.spec, kEquipmentList);
}

void add_words_to_list(const FlowsheetFiles& f, std::string_view object, std::string_view text) {
  for_each_word(text, [&](std::string_view word) {
    f.files.add_member(f.output, object, word);
    f.files.add_member(f.spec, object, word);
  });
}

std::string words_to_text_list(std::string_view text) {
  std::string list;
  for_each_word(text, [&](std::string_view word) {
    if (!list.empty()) list.push_back('\n');
    list.append(word);
  });
  return list;
}

std::string column_text(std::string_view line, size_t first, size_t last) {
  if (line.empty()) return {};
  // The empty line has returned by now, so size() - 1 cannot wrap.
  if (last >= line.size()) last = line.size() - 1;
  // Also catches a line that ends before the column: with 10 characters and columns 12 to 20,
  // `last` drops to 9 and the result is empty. Without this, substr could throw for a start beyond
  // the end.
  if (first > last) return {};
  return std::string(trim_view(line.substr(first, last - first + 1)));
}

void blank_out_char(std::string& text, char c) {
  for (char& ch : text) {
    if (ch == c) ch = ' ';
  }
}

std::string_view unit_value(const UnitCaptures& unit, std::string_view name) {
  for (const UnitCapture& c : unit) {
    // The view points into `unit`, so it must not be used after that capture is changed or the
    // vector has grown.
    if (c.name == name) return c.value;
  }
  return {};
}

void list_unit_streams(const FlowsheetFiles& f, const UnitCaptures& unit, const UnitStyle& style) {
  for (const UnitCapture& c : unit) {
    // The temporary text lives until the call returns, which is long enough for the word views
    // taken from it.
    if (is_stream_capture(c.name)) add_words_to_list(f, kStreamList, stream_text(c.value, style));
  }
}

StreamCounts write_unit_item(const FlowsheetFiles& f, std::string_view name,
                             const UnitCaptures& unit, const UnitStyle& style) {
  f.files.create_object(f.output, name);
  f.files.write_slot(f.output, name, "object name", kStoreReplace, name, 0);
  StreamCounts counts;
  for (const UnitCapture& c : unit) {
    if (is_stream_capture(c.name)) {
      const std::string list = words_to_text_list(stream_text(c.value, style));
      const bool in = c.name == kInStreams;
      const std::string_view slot = in ? "INLET STREAM" : "EXIT STREAM";
      (in ? counts.inlets : counts.outlets) = count_items(list);
      // A unit listed again without streams would append an empty line,
      // which reads as a stream without a name.
      if (list.empty() && f.files.slot_exists(f.output, name, slot)) continue;
      // Appending lets a unit that is listed on several lines gather its streams, whereas the
      // other slots keep the last value. A first empty list is still written, because the test
      // above skips it only when the slot exists.
      f.files.write_slot(f.output, name, slot, kStoreAppend, list, 0);
    } else if (c.name == kEquipName) {
      f.files.write_slot(f.output, name, "EQUIPMENT NAME", kStoreReplace, c.value, 0);
    } else if (c.name == kEquipNumber) {
      f.files.write_slot(f.output, name, "EQUIPMENT NUMBER", kStoreReplace, c.value, 0);
    } else if (c.name == kUnitType) {
      f.files.write_slot(f.output, name, "ITEM MODEL", kStoreReplace, c.value, 0);
      if (style.item_type) {
        f.files.write_slot(f.output, name, "ITEM TYPE", kStoreReplace, item_type_of(f, c.value), 0);
      }
    }
  }
  return counts;
}

StreamCounts write_numbered_unit(const FlowsheetFiles& f, const UnitCaptures& unit,
                                 const UnitStyle& style, std::string& name) {
  list_unit_streams(f, unit, style);
  const std::string_view number = unit_value(unit, kEquipNumber);
  add_words_to_list(f, kEquipmentList, number);
  // assign discards what the caller's string held. Number "12" gives "12-EQUIP"; a unit without a
  // number capture gives "-EQUIP".
  name.assign(number).append("-EQUIP");
  return write_unit_item(f, name, unit, style);
}

}  // namespace kivra
