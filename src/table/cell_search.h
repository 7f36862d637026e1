// The simple and scroll table searches: find a row of the table by a
// pattern and capture values from its cells and from the rows below it.
#ifndef KIVRA_TABLE_CELL_SEARCH_H_
#define KIVRA_TABLE_CELL_SEARCH_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "spec/table_search_object.h"
#include "table/column_layout.h"
#include "table/table_env.h"

namespace kivra {

// Which rows of one table the searches' patterns found: the table's lines
// stay as they are while its objects run, and whether a pattern matches a
// line depends on nothing else, so the objects and passes after the first
// need not test the rows above again. Valid for one table only.
class TableRowMemo {
 public:
  static constexpr int kUnknown = -2;
  // The row of the match numbered `occurrence` of `pattern` from row `from`
  // on (-1: none), or kUnknown.
  int find(std::string_view pattern, int from, int occurrence) const;
  void remember(std::string_view pattern, int from, int occurrence, int row);

 private:
  struct Entry {
    std::string pattern;
    int from, occurrence, row;
  };
  std::vector<Entry> entries_;
};

// Runs `object` (a "simple", "scroll" or "scroll line num" table search
// object, loaded) over `lines` (the table's lines; entry 0 is the header,
// never tested). `occurrence` picks which match of the search pattern is
// the found row, from 0. Captured values go to the variable store through
// `env`; refiner objects are loaded into `object` in turn.
//
// Returns 0 when the start pattern or the wanted match is not found, when a
// simple search without refiners found its row's cell matching the cell
// pattern, or when a scroll ran to the last table line; 1 when a simple
// search with refiners found its row or a scroll stopped at a row that ended
// it; otherwise the (negative) result of the failed cell match. After a
// simple search the captures of the last match attempt are left in `env`
// for the caller to store ('c'). With `rows` (which may be null) the rows
// of the table's earlier searches are not tested again; the result, the
// variables and the captures left are the same.
int run_simple_table_search(TableEnv& env, std::span<const std::string> lines,
                            const ColumnLayout& layout, TableSearchObject& object, int occurrence,
                            TableRowMemo* rows = nullptr);

}  // namespace kivra

#endif  // KIVRA_TABLE_CELL_SEARCH_H_
