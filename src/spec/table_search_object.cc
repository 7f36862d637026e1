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
// warning naming the object and the slot, from the cache when there is one.
class TableSlotReader {
 public:
  TableSlotReader(TableSpecAccess& spec, std::string_view object)
      : spec_(spec), object_(object), cache_(spec.object_cache()) {
    if (cache_ != nullptr) entry_ = cache_->object(object);
  }

  void text(std::string_view slot, std::string& field, size_t limit = kTableSlotLimit) {
    if (cache_ != nullptr) {
      field.assign(cached(slot));
    } else {
      field = spec_.read_spec_slot(object_, slot);
    }
    if (field.size() > limit) {
      field.resize(limit);
      spec_.log_issue(object_,
                      "Slot value too long, cut to " + std::to_string(limit) + " characters", slot,
                      false);
    }
  }
  std::string text(std::string_view slot, size_t limit = kTableSlotLimit) {
    std::string v;
    text(slot, v, limit);
    return v;
  }

 private:
  // The slot's text as the cache holds it, read from the specification the
  // first time. A load reads its slots in the order the one before it did,
  // so the slot after the one read last is tried first.
  const std::string& cached(std::string_view slot) {
    auto& slots = cache_->at(entry_).slots;
    // Each slot is named by one constant: the same text at the same place.
    if (cursor_ < slots.size() && slots[cursor_].first.data() == slot.data() &&
        slots[cursor_].first.size() == slot.size()) {
      return slots[cursor_++].second;
    }
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].first != slot) continue;
      cursor_ = i + 1;
      return slots[i].second;
    }
    slots.emplace_back(slot, spec_.read_spec_slot(object_, slot));
    cursor_ = slots.size();
    return slots.back().second;
  }

  TableSpecAccess& spec_;
  std::string_view object_;
  TableObjectCache* cache_;
  size_t entry_ = 0;
  size_t cursor_ = 0;
};

// The count written in `text` (not empty) into `n`; false when it is
// negative, or 0 without a leading digit 0 (no number at all).
bool read_count(std::string_view text, int& n) {
  n = text_to_int(text);
  return n > 0 || (n == 0 && text.front() == '0');
}

// A text slot and the field it is read into.
struct SlotField {
  std::string_view slot;
  std::string TableSearchObject::*field;
};
using O = TableSearchObject;

constexpr SlotField kCellSlots[] = {
    {"search pattern", &O::search_pattern},
    {"cell pattern", &O::cell_pattern},
    {"start pattern", &O::start_pattern},
    {"stop pattern", &O::stop_pattern},
};
constexpr SlotField kNestedSlots[] = {
    {"start pattern", &O::start_pattern},
    {"stop pattern", &O::stop_pattern},
    {"child object", &O::child_object},
    {"child reference", &O::child_reference},
};
// Read by nested loads after kNestedSlots, and emptied by every load.
constexpr SlotField kNestedFilterSlots[] = {
    {"skip nested pattern", &O::skip_nested_pattern},
    {"skip nested pattern2", &O::skip_nested_pattern2},
    {"slot suffix", &O::slot_suffix},
    {"nested label filter", &O::nested_label_filter},
    {"nested cell filter", &O::nested_cell_filter},
    {"force nested pattern", &O::force_nested_pattern},
};
constexpr SlotField kEmbededSlots[] = {
    {"embeded object", &O::embeded_object},
    {"embeded item model", &O::embeded_item_model},
    {"embeded only first start pattern", &O::embeded_only_first_start_pattern},
    {"embeded only first object", &O::embeded_only_first_object},
    {"embeded only first child object", &O::embeded_only_first_child_object},
};

void read_fields(TableSlotReader& r, std::span<const SlotField> slots, TableSearchObject& o) {
  for (const SlotField& s : slots) r.text(s.slot, o.*s.field);
}
void clear_fields(std::span<const SlotField> slots, TableSearchObject& o) {
  for (const SlotField& s : slots) (o.*s.field).clear();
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
    read_fields(r, kCellSlots, o);
    return true;
  }
  if (o.type == TableSearchType::kNested || o.type == TableSearchType::kNestedEmbeded) {
    read_fields(r, kNestedSlots, o);
    read_fields(r, kNestedFilterSlots, o);
    r.text("nested list reference", o.nested_list_reference);
    r.text("special nested format", o.special_nested_format, kNestedFormatLimit);
    o.nested_list_format = equals_ignoring_case(o.special_nested_format, "list");
    if (o.type == TableSearchType::kNestedEmbeded) {
      read_fields(r, kEmbededSlots, o);
    } else {
      clear_fields(kEmbededSlots, o);
    }
    return true;
  }
  return false;
}

}  // namespace

size_t TableObjectCache::object(std::string_view name) {
  // The loads of a pass take the objects in the same order every column.
  if (next_ < objects_.size() && objects_[next_].name == name) return next_++;
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].name != name) continue;
    next_ = i + 1;
    return i;
  }
  objects_.push_back({std::string(name), {}});
  next_ = objects_.size();
  return objects_.size() - 1;
}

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
  clear_fields(kNestedFilterSlots, object);
  object.refiner_objects.clear();
  object.stop_refiner_pattern.clear();
  object.line_offset = 0;
  r.text("search type", object.search_type);
  r.text("column label", object.column_label);
  r.text("column number", object.column_number, kColumnNumberLimit);
  object.type = table_search_type_of(object.search_type);
  object.scrolling =
      object.type == TableSearchType::kScroll || object.type == TableSearchType::kScrollLineNum;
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
