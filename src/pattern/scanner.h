// The report scanner: reads the report forward and tests each line against
// the current search pattern and the patterns that bound it.
#ifndef KIVRA_PATTERN_SCANNER_H_
#define KIVRA_PATTERN_SCANNER_H_

#include <cstdint>
#include <string_view>

#include "pattern/pattern_handle.h"
#include "run/load_run.h"

namespace kivra {

inline constexpr int kMaxTableLines = 1300;

// Reads the next report line into run.cur_line; 1 when read, 0 at the end.
int read_report_line(LoadRun& run);
// True when `c` (as a signed byte) is one of the page-break codes.
bool is_page_break_line(const LoadRun& run, char c);
// True when the first occurrence of `text` in `line` is followed by white space.
bool line_has_stream(std::string_view line, std::string_view text);
int add_table_line(LoadRun& run);
void drop_table_lines(LoadRun& run, int n);

// Scans in the mode named by `mode` for run.cur_pattern. Returns the number
// of found lines, -1 at the end of the report (or "stop pattern2", or an
// instance limit in a start mode), -2 past the line limit, -3 at the range end.
int scan_report(LoadRun& run, std::string_view mode, int line_limit, bool range);
// The same with `compiled`, the handle of run.cur_pattern's text (the caller
// ensures it is), in place of a look-up of that text.
int scan_report(LoadRun& run, const PatternHandle& compiled, std::string_view mode, int line_limit,
                bool range);

// Scans for `pattern` (kind 0: "start pattern", 2: "temp_start_pat_stop_1",
// other: plain with no limit), stores the position after the scan in `pos`,
// and leaves run.cur_pattern as it was.
int scan_for_pattern(LoadRun& run, std::string_view pattern, int kind, bool range, int64_t& pos,
                     int line_limit);

}  // namespace kivra

#endif  // KIVRA_PATTERN_SCANNER_H_
