// The simple and scroll table searches: find a row of the table by a
// pattern and capture values from its cells and from the rows below it.
#ifndef KIVRA_TABLE_CELL_SEARCH_H_
#define KIVRA_TABLE_CELL_SEARCH_H_

#include <span>
#include <string>

#include "spec/table_search_object.h"
#include "table/column_layout.h"
#include "table/table_env.h"

namespace kivra {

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
// for the caller to store ('c').
int run_simple_table_search(TableEnv& env, std::span<const std::string> lines,
                            const ColumnLayout& layout, TableSearchObject& object, int occurrence);

}  // namespace kivra

#endif  // KIVRA_TABLE_CELL_SEARCH_H_
