// The tabular data search of a "table" search: finds the search's table in
// the report, collects its lines, cuts them into columns, runs the search's
// table search objects over them and saves the output items.
#ifndef KIVRA_TABLE_TABLE_SEARCH_H_
#define KIVRA_TABLE_TABLE_SEARCH_H_

#include "run/load_run.h"

namespace kivra {

class TableStartMemory;

// Runs the current search's table search from the report's position.
// Returns 1 when the table was searched, 0 when its start was not found
// (logged), or a status below kRunMustStop (kRunNoMemory,
// kRunDelimiterNotQuoted, a failed save). The report is left after the last
// line the table's collection read. In a stream or equipment search every
// name the passes handle leaves "stream_list" or "_equipment_", and so does
// the current name when the table is not found or has no column for it.
// `memory`, when not null, answers the table start search from the lines
// earlier calls from the same position have read (see TableStartMemory).
int run_table_search(LoadRun& run, TableStartMemory* memory = nullptr);

// The table's lines: run.table_lines made anew holding run.cur_line (the
// header line). 1, or kRunNoMemory with "Cannot initialize table" logged.
int create_table_lines(LoadRun& run);
// Removes `top_skip_size` lines at every line that begins with a page-break
// character, among the counted lines, and counts the lines left.
void remove_page_headers(LoadRun& run, int top_skip_size);

}  // namespace kivra

#endif  // KIVRA_TABLE_TABLE_SEARCH_H_
