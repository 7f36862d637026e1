// The search request loop and the search items' data search.
#ifndef KIVRA_RUN_SEARCH_LOOP_H_
#define KIVRA_RUN_SEARCH_LOOP_H_

#include <cstdint>
#include <string_view>

#include "run/load_run.h"

namespace kivra {

// Runs the current search (run.search, read by read_search_object) pass by
// pass until it is done. Returns 0, or a status below kRunMustStop after
// having ended the run.
int run_search_request(LoadRun& run);

// The data search of the search items of run.item_list from the report's
// current position. Returns 0, or a status below kRunMustStop after ending the run.
int run_item_search(LoadRun& run);

// Header reads over the lines before a position.
void scan_header(LoadRun& run, int64_t pos, std::string_view pattern);
int scan_header_near(LoadRun& run, std::string_view pattern, int line_count);
// Sets the report back to the start of the line in run.cur_line.
void step_back_line(LoadRun& run);

}  // namespace kivra

#endif  // KIVRA_RUN_SEARCH_LOOP_H_
