// Table search objects and refiner objects of the mapping specification: the
// cells a "table" search reads out of a table, and where they lie.
#ifndef KIVRA_SPEC_TABLE_SEARCH_OBJECT_H_
#define KIVRA_SPEC_TABLE_SEARCH_OBJECT_H_

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivra {

// The slot texts of the table search and refiner objects read so far, as
// the specification holds them (before any cut), each object's slots in the
// order its loads read them. Whoever hands it out keeps it only while the
// specification cannot change under it.
class TableObjectCache {
 public:
  struct Object {
    std::string name;
    // The slot names are the loaders' own constants, of static storage.
    std::vector<std::pair<std::string_view, std::string>> slots;  // slot, text
  };
  // The index of the entry of `name`, made empty when there is none yet.
  size_t object(std::string_view name);
  Object& at(size_t i) { return objects_[i]; }
  void clear() {
    objects_.clear();
    next_ = 0;
  }

 private:
  std::vector<Object> objects_;
  size_t next_ = 0;  // the object the next load most likely asks for
};

// What loading a table search object needs from the run, so that the
// readers reach neither the object files nor the output report directly.
class TableSpecAccess {
 public:
  virtual ~TableSpecAccess() = default;
  // The text of `slot` of the specification object `object`; empty when the
  // object or the slot is absent.
  virtual std::string read_spec_slot(std::string_view object, std::string_view slot) = 0;
  // Where the loads keep the slot texts they read, or null when every load
  // reads the specification again.
  virtual TableObjectCache* object_cache() { return nullptr; }
  // The name of the current search object (first field of the error entries).
  virtual std::string_view search_object_name() const = 0;
  // An "ERROR:" (error true) or "WARNING:" entry of the output report with
  // the three fields.
  virtual void log_issue(std::string_view context, std::string_view message,
                         std::string_view detail, bool error) = 0;
  // Expands `text` in place as a name template (no quoting) from the
  // variable store.
  virtual void expand_name_template(std::string& text) = 0;
};

enum class TableSearchType { kInvalid, kSimple, kScroll, kScrollLineNum, kNested, kNestedEmbeded };

// The type named by a "search type" text: exact, case-sensitive.
TableSearchType table_search_type_of(std::string_view text);

// Limits of the slot texts (characters): longer texts are cut, with a warning.
inline constexpr size_t kTableSlotLimit = 1023;
inline constexpr size_t kColumnNumberLimit = 99;
inline constexpr size_t kNestedFormatLimit = 255;
inline constexpr size_t kRefinerListLimit = 20479;

// A loaded table search object. One record is loaded again and again: a load
// sets the slots its search type reads (and clears those listed in
// load_table_search_object) and leaves the others as the earlier objects left
// them. Loading a refiner object overwrites column_label, cell_pattern,
// current_column and line_offset.
struct TableSearchObject {
  std::string name;         // the object last loaded
  std::string search_type;  // "search type" as written
  TableSearchType type = TableSearchType::kInvalid;
  std::string column_label;   // expanded in stream and equipment searches
  std::string column_number;  // "column number", at most 99 characters
  // Scroll searches.
  bool scrolling = false;  // "scroll" or "scroll line num"
  std::string scroll_pattern, scroll_cell_pattern;
  int scroll_line_limit = 0;  // "scroll line num"
  // Simple searches.
  std::string refiner_objects;  // "search refiner objects": a text list
  std::string stop_refiner_pattern;
  // Simple and scroll searches; start and stop also nested ones.
  std::string search_pattern, cell_pattern, start_pattern, stop_pattern;
  // Nested searches.
  std::string child_object, child_reference;
  std::string skip_nested_pattern, skip_nested_pattern2;
  std::string slot_suffix, nested_label_filter, nested_cell_filter, force_nested_pattern;
  std::string nested_list_reference;
  std::string special_nested_format;  // at most 255 characters
  bool nested_list_format = false;    // "list" in any letter case; set by nested loads only
  // "nested_embeded" searches (cleared by a "nested" load).
  std::string embeded_object, embeded_item_model;
  std::string embeded_only_first_start_pattern, embeded_only_first_object;
  std::string embeded_only_first_child_object;
  // Resolved by the load and by every refiner load.
  int current_column = 0;
  int line_offset = 0;  // 0 for a table search object; a refiner's "line offset"

  bool operator==(const TableSearchObject&) const = default;
};

// How "column label" is taken: as written, or expanded as a name template
// (stream and equipment searches aim at the column of the current name).
enum class ColumnLabelForm { kAsWritten, kTemplate };

// Loads the table search object `name` into `object` and resolves its column
// against `labels` (the current table's header labels, in column order).
// Returns 1 when the object is loaded and its column lies within the table;
// 0 after an invalid search type, an invalid column (both with an error
// entry) or a column number at or beyond labels.size() (no entry).
int load_table_search_object(TableSpecAccess& spec, std::string_view name, ColumnLabelForm form,
                             std::span<const std::string> labels, TableSearchObject& object);

// Resolves the column named by `column_number` (a "column number" text) or,
// when it is empty, by object.column_label into object.current_column.
// Returns 1 when the column lies within `labels`; 0 with the error entry
// "Table Search Object error: Column Number not valid" or "... Column label
// not found", or 0 without entry for a number at or beyond labels.size().
int resolve_table_column(TableSpecAccess& spec, std::string_view column_number,
                         std::span<const std::string> labels, TableSearchObject& object);

// Loads the refiner object `name`: its column label (never expanded),
// column number, line offset and cell pattern replace those of `object`.
// Returns 1 when the refiner is usable; 0 after "Table Search Object error:
// Line Offset not valid" or a failed column resolution.
int load_refiner_object(TableSpecAccess& spec, std::string_view name,
                        std::span<const std::string> labels, TableSearchObject& object);

}  // namespace kivra

#endif  // KIVRA_SPEC_TABLE_SEARCH_OBJECT_H_
