// The nested table searches: blocks of property rows (a label in the first
// column, values to its right) written as the slots of child objects, or
// appended to a list slot of their owner.
#ifndef KIVRA_TABLE_NESTED_SEARCH_H_
#define KIVRA_TABLE_NESTED_SEARCH_H_

#include <span>
#include <string>
#include <string_view>

#include "capture/variable_store.h"
#include "spec/table_search_object.h"
#include "table/column_layout.h"
#include "table/table_env.h"

namespace kivra {

// What a nested search needs beyond TableEnv: the output object file and one
// capture of the last match.
class NestedEnv {
 public:
  virtual ~NestedEnv() = default;
  virtual bool has_object(std::string_view object) = 0;
  virtual void create_object(std::string_view object) = 0;
  // Adds `member` to the list object `list`.
  virtual void add_member(std::string_view list, std::string_view member) = 0;
  // 'c' replaces the slot's text, 'x' appends it as a further line.
  virtual void write_slot(std::string_view object, std::string_view slot, char type,
                          std::string_view text) = 0;
  // The value of the capture `name` of the TableEnv's last match, trimmed;
  // false when the match captured no such name. Captures before it are used up.
  virtual bool captured_value(std::string_view name, std::string& value) = 0;
};

// NestedEnv over a load run: the output object file of the run, and the
// captures that RunTableEnv's matches leave in the run. Not owned.
class RunNestedEnv final : public NestedEnv {
 public:
  explicit RunNestedEnv(CaptureRun& run) : run_(run) {}
  bool has_object(std::string_view object) override;
  void create_object(std::string_view object) override;
  void add_member(std::string_view list, std::string_view member) override;
  void write_slot(std::string_view object, std::string_view slot, char type,
                  std::string_view text) override;
  bool captured_value(std::string_view name, std::string& value) override;

 private:
  CaptureRun& run_;
};

enum class NestedKind { kNested, kEmbeded };

// One nested search over the current table.
struct NestedSearch {
  TableEnv& env;
  NestedEnv& out;
  std::span<const std::string> lines;  // the table's lines, header first
  const ColumnLayout& layout;
  TableSearchObject& object;                // loaded; its names are expanded in place
  std::string_view owner;                   // the search's current output object
  bool embedded_header_found = false;       // the embeded-only header came before the table
  std::string_view units_object_reference;  // the search's, as templates
  std::string_view units_cross_reference_name;
};

// Runs a "nested" search (one block, owned by search.owner) or a
// "nested_embeded" one (blocks until a start line is missing or the table's
// lines are used up, each owned by its "embeded object", made on demand).
// Returns 0 when a block's start line is not found (or an embeded search has
// used up the table), 1 when a "nested" search has done its block.
int run_nested_table_search(NestedSearch& search, NestedKind kind);

}  // namespace kivra

#endif  // KIVRA_TABLE_NESTED_SEARCH_H_
