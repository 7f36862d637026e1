// Loading table search objects and refiner objects: the slots each search
// type reads, in reading order, and the column they name.
#include "spec/table_search_object.h"

#include <string>

#include "host/text_list.h"

namespace kivra {
namespace {

constexpr std::string_view kNotValidColumnNumber =
    "Table Search Object error: Column Number not valid";
constexpr std::string_view kLabelNotFound = "Table Search Object error: Column label not found";
constexpr std::string_view kNotValidLineOffset = "Table Search Object error: Line Offset not valid";
constexpr std::string_view kInvalidType = "Has an invalid search type for a Table search object";

// Reads the slots of one specification object, each cut to its limit with a
// warning naming the object and the slot.
class TableSlotReader {
 public:
  TableSlotReader(TableSpecAccess& spec, std::string_view object) : spec_(spec), object_(object) {}

  void text(std::string_view slot, std::string& field, size_t limit = kTableSlotLimit) {
    field = spec_.read_spec_slot(object_, slot);
    if (field.size() > limit) {
      field.resize(limit);
      spec_.log_issue(object_, "Slot value too long, cut to " + std::to_string(limit) +
                                   " characters", slot, false);
    }
  }
  std::string text(std::string_view slot, size_t limit = kTableSlotLimit) {
    std::string v;
    text(slot, v, limit);
    return v;
  }

 private:
  TableSpecAccess& spec_;
  std::string_view object_;
};

// The count written in `text` (not empty) into `n`; false when it is
// negative, or 0 without a leading digit 0 (no number at all).
bool read_count(std::string_view text, int& n) {
  n = text_to_int(text);
  return n > 0 || (n == 0 && text.front() == '0');
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void read_cell_slots(TableSlotReader& r, TableSearchObject& o) {
  r.text("search pattern", o.search_pattern);
  r.text("cell pattern", o.cell_pattern);
  r.text("start pattern", o.start_pattern);
  r.text("stop pattern", o.stop_pattern);
}

void read_nested_slots(TableSlotReader& r, TableSearchObject& o) {
  r.text("start pattern", o.start_pattern);
  r.text("stop pattern", o.stop_pattern);
  r.text("child object", o.child_object);
  r.text("child reference", o.child_reference);
  r.text("skip nested pattern", o.skip_nested_pattern);
  r.text("skip nested pattern2", o.skip_nested_pattern2);
  r.text("slot suffix", o.slot_suffix);
  r.text("nested label filter", o.nested_label_filter);
  r.text("nested cell filter", o.nested_cell_filter);
  r.text("force nested pattern", o.force_nested_pattern);
  r.text("nested list reference", o.nested_list_reference);
  r.text("special nested format", o.special_nested_format, kNestedFormatLimit);
  o.nested_list_format = equals_ignoring_case(o.special_nested_format, "list");
}

void read_embeded_slots(TableSlotReader& r, TableSearchObject& o) {
  r.text("embeded object", o.embeded_object);
  r.text("embeded item model", o.embeded_item_model);
  r.text("embeded only first start pattern", o.embeded_only_first_start_pattern);
  r.text("embeded only first object", o.embeded_only_first_object);
  r.text("embeded only first child object", o.embeded_only_first_child_object);
}

void clear_embeded_slots(TableSearchObject& o) {
  o.embeded_object.clear();
  o.embeded_item_model.clear();
  o.embeded_only_first_start_pattern.clear();
  o.embeded_only_first_object.clear();
  o.embeded_only_first_child_object.clear();
}

// The slots every load empties first, whatever the search type.
void clear_per_load_slots(TableSearchObject& o) {
  o.skip_nested_pattern.clear();
  o.skip_nested_pattern2.clear();
  o.slot_suffix.clear();
  o.nested_label_filter.clear();
  o.nested_cell_filter.clear();
  o.force_nested_pattern.clear();
  o.refiner_objects.clear();
  o.stop_refiner_pattern.clear();
  o.line_offset = 0;
}

// Reads the slots of o.type; false for an invalid type.
bool read_type_slots(TableSlotReader& r, TableSearchObject& o) {
  if (o.scrolling) {
    r.text("scroll pattern", o.scroll_pattern);
    r.text("scroll cell pattern", o.scroll_cell_pattern);
    o.scroll_line_limit = text_to_int(r.text("scroll line num"));
  }
  if (o.type == TableSearchType::kSimple) {
    r.text("search refiner objects", o.refiner_objects, kRefinerListLimit);
    r.text("stop refiner pattern", o.stop_refiner_pattern);
  }
  if (o.type == TableSearchType::kSimple || o.scrolling) {
    read_cell_slots(r, o);
    return true;
  }
  if (o.type == TableSearchType::kNested || o.type == TableSearchType::kNestedEmbeded) {
    read_nested_slots(r, o);
    if (o.type == TableSearchType::kNestedEmbeded) {
      read_embeded_slots(r, o);
    } else {
      clear_embeded_slots(o);
    }
    return true;
  }
  return false;
}

}  // namespace

TableSearchType table_search_type_of(std::string_view text) {
  if (text == "simple") return TableSearchType::kSimple;
  if (text == "scroll") return TableSearchType::kScroll;
  if (text == "scroll line num") return TableSearchType::kScrollLineNum;
  if (text == "nested") return TableSearchType::kNested;
  if (text == "nested_embeded") return TableSearchType::kNestedEmbeded;
  return TableSearchType::kInvalid;
}

int load_table_search_object(TableSpecAccess& spec, std::string_view name, ColumnLabelForm form,
                             std::span<const std::string> labels, TableSearchObject& object) {
  object.name.assign(name);
  TableSlotReader r(spec, object.name);
  clear_per_load_slots(object);
  r.text("search type", object.search_type);
  r.text("column label", object.column_label);
  r.text("column number", object.column_number, kColumnNumberLimit);
  object.type = table_search_type_of(object.search_type);
  object.scrolling = object.type == TableSearchType::kScroll ||
                     object.type == TableSearchType::kScrollLineNum;
  if (!read_type_slots(r, object)) {
    spec.log_issue(spec.search_object_name(), object.name, kInvalidType, true);
    return 0;
  }
  // Stream and equipment searches name the column of the current stream or
  // item through a variable.
  if (form == ColumnLabelForm::kTemplate) spec.expand_name_template(object.column_label);
  return resolve_table_column(spec, object.column_number, labels, object);
}

int resolve_table_column(TableSpecAccess& spec, std::string_view column_number,
                         std::span<const std::string> labels, TableSearchObject& object) {
  if (!column_number.empty()) {
    int n = 0;
    if (!read_count(column_number, n)) {
      spec.log_issue(spec.search_object_name(), "", kNotValidColumnNumber, true);
      return 0;
    }
    object.current_column = n;
    return static_cast<size_t>(n) < labels.size() ? 1 : 0;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == object.column_label) {
      object.current_column = static_cast<int>(i);
      return 1;
    }
  }
  spec.log_issue(spec.search_object_name(), "", kLabelNotFound, true);
  return 0;
}

int load_refiner_object(TableSpecAccess& spec, std::string_view name,
                        std::span<const std::string> labels, TableSearchObject& object) {
  object.line_offset = 0;
  object.current_column = 0;
  TableSlotReader r(spec, name);
  r.text("column label", object.column_label);
  const std::string column_number = r.text("column number", kColumnNumberLimit);
  const std::string line_offset = r.text("line offset");
  r.text("cell pattern", object.cell_pattern);
  if (!line_offset.empty() && !read_count(line_offset, object.line_offset)) {
    object.line_offset = 0;
    spec.log_issue(spec.search_object_name(), name, kNotValidLineOffset, true);
    return 0;
  }
  return resolve_table_column(spec, column_number, labels, object);
}

}  // namespace kivra
