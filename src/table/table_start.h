// The search for a table's header line ("table start") from the report's
// position, with the search's table search mode, "pre table start", the
// avoided headers and the embeded-only header.
#ifndef KIVRA_TABLE_TABLE_START_H_
#define KIVRA_TABLE_TABLE_START_H_

#include <string>

#include "capture/variable_store.h"
#include "table/table_start_memory.h"

namespace kivra {

// Whether find_table_start answers the current search's scans from `memory`
// (which may be null): the scans then start at memory->from() and the report
// may stand anywhere before.
bool uses_table_start_memory(const CaptureRun& run, const TableStartMemory* memory);

// Finds the table's header line from the report's position (from
// memory->from() when the memory is used). True when it is found:
// run.cur_line holds it, the report stands just after it, its captures are
// stored and run.search.embedded_header_found says whether the embeded-only
// header came before it. `memory` may be null.
bool find_table_start(CaptureRun& run, TableStartMemory* memory);

// Tests every line from the report's second line up to the current position
// against `pattern`, storing the captures of each matching line with
// replacement; returns 1 when the last matching line lies at most
// `line_count` lines before the position (1: the line just before it), else
// 0. The report is left at the position, `pattern` in run.cur_pattern and
// the line just before the position in run.cur_line.
int scan_header_near(CaptureRun& run, std::string_view pattern, int line_count);

}  // namespace kivra

#endif  // KIVRA_TABLE_TABLE_START_H_
