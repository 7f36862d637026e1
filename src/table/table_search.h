// The tabular data search of a "table" search: finds the search's table in
// the report, collects its lines, cuts them into columns, runs the search's
// table search objects over them and saves the output items.
#ifndef KIVRA_TABLE_TABLE_SEARCH_H_
#define KIVRA_TABLE_TABLE_SEARCH_H_

#include <string>

#include "capture/variable_store.h"

namespace kivra {

class FlowsheetList;
class TableStartMemory;

// What a turn of a stream or equipment iteration gives its table search.
struct TableTurn {
  FlowsheetList* names = nullptr;      // the list walked ("stream_list" or "_equipment_")
  TableStartMemory* memory = nullptr;  // see TableStartMemory; may be null
  std::string current_equipment_text;  // the equipment item handled ("#EQUIP")
};

// Runs the current search's table search from the report's position.
// Returns 1 when the table was searched, 0 when its start was not found
// (logged), or a status below kRunMustStop (kRunNoMemory,
// kRunDelimiterNotQuoted, a failed save). The report is left after the last
// line the table's collection read. In a stream or equipment search every
// name the passes handle leaves "stream_list" or "_equipment_", and so does
// the current name when the table is not found or has no column for it.
// A turn of an iteration passes `turn`, whose list it updates; alone, the
// search updates the list object of the specification file.
int run_table_search(CaptureRun& run, TableTurn* turn = nullptr);

// The table's lines: run.table_lines made anew holding run.cur_line (the
// header line). 1, or kRunNoMemory with "Cannot initialize table" logged.
int create_table_lines(CaptureRun& run);
// Removes `top_skip_size` lines at every line that begins with a page-break
// character, among the counted lines, and counts the lines left.
void remove_page_headers(CaptureRun& run, int top_skip_size);

}  // namespace kivra

#endif  // KIVRA_TABLE_TABLE_SEARCH_H_
