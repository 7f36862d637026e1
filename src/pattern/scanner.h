// The report scanner: reads the report forward and tests each line against
// the current search pattern and the patterns that bound it.
#ifndef KIVRA_PATTERN_SCANNER_H_
#define KIVRA_PATTERN_SCANNER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/run_context.h"
#include "host/lists.h"
#include "pattern/capture_list.h"
#include "pattern/matcher.h"
#include "pattern/pattern_handle.h"
#include "pattern/report_file.h"

namespace kivra {

inline constexpr int kMaxTableLines = 1300;
inline constexpr int kPageBreakEnd = 32767;  // ends the page-break code table

// How a scan treats found lines and which bounds it tests.
enum class ScanMode {
  kStart,           // "start pattern": a block's start line, within the line limit
  kStartStop1,      // a start scan that also stops at "stop pattern1"
  kTable,           // collects table lines until a table stop
  kContinue,        // goes on past found lines, ends after the last one
  kScrollContinue,  // kContinue, appending the captures of every found line
  kPlain,           // ends at the first found line
};
// The mode of a search item's "special type" or a search's "search flag".
ScanMode scan_mode_of(std::string_view name);

// What a scan returns instead of a count of found lines.
enum ScanResult : int {
  kScanAtEnd = -1,      // the end of the report, "stop pattern2", or an instance limit
  kScanPastLimit = -2,  // a start scan went past its line limit
  kScanRangeEnd = -3,   // the range pattern ended the scan
};

// The report reader and what the scanner keeps from line to line: the
// current line and pattern, the captures of the last match and the
// flags the search loop sets for a scan. Owned by the run.
struct ScanState {
  ReportFile report_file;   // the report, while open
  std::string cur_pattern;  // the current search pattern
  std::string cur_line;     // the line read last
  size_t line_pos = 0;      // where the last match stopped in cur_line
  CaptureList captures;     // of the last match
  PatternCache patterns;
  std::array<int, 11> page_break_chars{kPageBreakEnd};
  bool max_start_line_on = false;  // start scans count lines since a page break
  int page_break_count = 0;
  bool stream_filter_on = false;  // found lines must name current_stream_text
  std::string current_stream_text;
  bool connectivity_pass = false;  // found lines' captures are not stored
  bool instance_scan_on = false;   // the instance bounds are tested
  std::optional<TextVector> table_lines;
  int table_line_count = 0;
  // With a trace of the load: where each of table_lines begins in the
  // report, entry by entry; empty otherwise.
  std::vector<int64_t> table_line_starts;
};

// The patterns of the current search that bound a scan (its search
// definition derives from it). A scan of a table updates the excess counts.
struct ScanBounds {
  std::string search_object_name;  // names the search in output report entries
  std::string stop_pattern1, stop_pattern1a, stop_pattern2;
  std::string skip_stop1, skip_stop1a, skip_stop2;
  std::string range_pattern, skip_range_pattern;
  int max_start_pattern1_line = 0;
  std::string table_stop2, table_stop_mark;
  int table_stop_excess_lines = 0, table_stop2_excess_lines = 0;
  bool instance_mode = false, page_instances_only = false;
  std::string stop_instance, stop_all_instances;
};
// The same for the current search item.
struct ItemBounds {
  std::string stop_pattern;  // "stop pattern"; also the table stop of table scans
  std::string special_type;  // "special type": "scroll" appends found captures
};

// Where a scan hands the captures of each found line, with the store code
// (kStoreAppend or kStoreReplace): `store(context, captures, code)`. With no
// store the captures stay where the match left them.
struct CaptureSink {
  void (*store)(void* context, CaptureList& captures, char code) = nullptr;
  void* context = nullptr;
};

// One scan's inputs: the run's context (for the output report), the scan
// state, the bounds of the search and its item, and the sink of captures.
struct Scan {
  RunContext& run;
  ScanState& state;
  ScanBounds& bounds;
  const ItemBounds& item;
  CaptureSink sink;
};

// The matcher on the current line: cur_line against `pattern` (or
// cur_pattern, or a parsed handle), filling captures and line_pos.
int match_text(ScanState& st, std::string_view pattern);
int match_pattern(ScanState& st);
int match_compiled(ScanState& st, const PatternHandle& pattern);
PatternHandle find_compiled_pattern(ScanState& st, std::string_view pattern);

// Reads the next report line into st.cur_line; 1 when read, 0 at the end.
int read_report_line(ScanState& st);
// True when `c` (as a signed byte) is one of the page-break codes.
bool is_page_break_line(const ScanState& st, char c);
// True when an occurrence of `text` in `line` (up to its first NUL) is
// followed by white space.
bool line_has_stream(std::string_view line, std::string_view text);
// Appends cur_line to the table lines: 1, or 0 with an error entry naming
// `context` when there is no table list.
int add_table_line(RunContext& run, ScanState& st, std::string_view context);
void drop_table_lines(ScanState& st, int n);

// For a loop that reads every line up to `end` and tests it against
// `pattern` alone: moves the report past the lines before `end` that
// cannot match it, to `end` itself when none before it can (and `end`
// starts a line). Leaves the position as it is when that is not known
// (no leading literal, a report without index, inside a long line).
void pass_over_to(ScanState& st, std::string_view pattern, int64_t end);

// Scans in `mode` for st.cur_pattern. Returns the number of found lines or
// a ScanResult.
int scan_report(Scan& scan, ScanMode mode, int line_limit, bool range);
// The same with `compiled`, the handle of cur_pattern's text (asserted), in
// place of a look-up of that text.
int scan_report(Scan& scan, const PatternHandle& compiled, ScanMode mode, int line_limit,
                bool range);

// Scans for `pattern` in `mode` (kStart and kStartStop1 keep `line_limit`,
// any other mode scans as kPlain with no limit), stores the position after
// the scan in `pos`, and leaves cur_pattern as it was.
int scan_for_pattern(Scan& scan, std::string_view pattern, ScanMode mode, bool range, int64_t& pos,
                     int line_limit);

}  // namespace kivra

#endif  // KIVRA_PATTERN_SCANNER_H_
