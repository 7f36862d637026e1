// The search request loop and the search items' data search.
#ifndef KIVRA_RUN_SEARCH_LOOP_H_
#define KIVRA_RUN_SEARCH_LOOP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "run/load_run.h"

namespace kivra {

// Runs the current search (run.search, read by read_search_object) pass by
// pass until it is done. Returns 0, or a status below kRunMustStop for the
// run driver to end the run with.
int run_search_request(LoadRun& run);

// The stage line of a search: "Loading data relating to MODEL models", or
// "Loading tabular data ..." for a table search.
std::string search_stage_text(const SearchDef& search);

// How the header scans of a search read the lines before each block:
// carried from pass to pass (what run_search_request does), or rescanned
// from the top at every pass. Both store the same values.
enum class HeaderScanMode { kCarried, kFromTop };
int run_search_request(LoadRun& run, HeaderScanMode mode);

// The data search of the search items of run.item_list from the report's
// current position; between items the report goes back to `data_pos`.
// Returns 0, or a status below kRunMustStop.
int run_item_search(LoadRun& run, int64_t data_pos);

// Header reads over the lines before a position.
//
// scan_header tests every line from the second line of the report up to the
// line that ends at `pos` against `pattern` and stores the captures of each
// matching line with replacement into the variable store. It leaves the
// report at `pos` and `pattern` in run.cur_pattern.
void scan_header(LoadRun& run, int64_t pos, std::string_view pattern);
// Sets the report back to the start of the line in run.cur_line, so that the
// next read returns it again: the line just read when it is that line (an
// equal line earlier in the stretch would make an instance re-read the one
// before it), else the first equal line among the last 300 bytes. The report
// stays where it was when the line is not found.
void step_back_line(LoadRun& run);

// What the header scans of one search have stored so far: the position the
// last scan stopped at and the net value of every variable stored up to it.
// With it each pass reads only the lines after the previous pass's position
// and then stores the same values that a rescan from the top would store.
struct HeaderScanCache {
  // The latest value stored for a variable, with the number of its write
  // and, for the load's trace, the line (its offset), column and text it
  // was captured from.
  struct Value {
    std::string text;
    double number = 0;
    int64_t line = 0;
    size_t first = 0;
    std::string span;
  };
  bool valid = false;
  std::string pattern;
  bool in_memory = false;
  std::string variable_object;
  int64_t scanned_to = 0;
  std::vector<std::pair<std::string, Value>> net;  // in order of first store
  std::unordered_map<std::string, size_t> index;   // position in `net` by name
};

// scan_header through `cache`. Falls back to a scan from the top whenever the
// cache does not apply (another pattern or variable store, or a position
// before the one it has reached).
void scan_header_cached(LoadRun& run, HeaderScanCache& cache, int64_t pos,
                        std::string_view pattern);

}  // namespace kivra

#endif  // KIVRA_RUN_SEARCH_LOOP_H_
