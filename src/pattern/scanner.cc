// The report scanner: one forward pass over report lines, testing each line
// against the stop, range and instance patterns of the current search and
// then the search pattern, in a fixed order that decides which test wins.
#include "pattern/scanner.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>

#include "pattern/compiled_pattern.h"
#include "pattern/matcher.h"

namespace kivra {
namespace {

// Patterns longer than a piece are not accepted by the scanner: such a
// pattern never matches (like a malformed one), whichever role it has.
constexpr size_t kMaxScanPattern = kPieceLimit;

bool is_start(ScanMode m) { return m == ScanMode::kStart || m == ScanMode::kStartStop1; }
bool is_continue(ScanMode m) { return m == ScanMode::kContinue || m == ScanMode::kScrollContinue; }

// A pattern the scanner tests: an empty one (or a too long one) never matches.
bool tested(const std::string& pattern) {
  return !pattern.empty() && pattern.size() <= kMaxScanPattern;
}

// A bounding pattern on `line`: an empty one is not tested and never matches.
bool hits(ScanState& st, const std::string& line, const std::string& pattern) {
  if (!tested(pattern)) return false;
  return kivra::match_text(st.patterns, pattern, line, st.captures, st.line_pos) == kMatch;
}

bool line_is_page_break(const ScanState& st, const std::string& line) {
  return !line.empty() && is_page_break_line(st, line[0]);
}

// How a table stop combines the lines counted since "table stop mark" with
// its excess value: a larger marked count becomes the excess value for the
// rest of the search, and the marked lines are then not dropped again.
void apply_table_stop(ScanState& st, int& excess, int& marked, bool table) {
  if (marked > excess) {
    excess = marked;
    marked = 0;
  }
  if (table && excess > 0) drop_table_lines(st, excess);
}

// Result of the per-line tests that come before the search pattern.
enum class LineVerdict { kGoOn, kEndScan, kReturn };

// A bounding pattern that a scan tests on every line, looked up once for the
// scan rather than at every line. An empty handle (an empty or too long
// pattern, or one the scan's mode does not test) never matches.
struct LinePattern {
  PatternHandle handle;
  bool hits(ScanState& st, const std::string& line) const {
    return !handle.empty() && match(handle, line, st.captures, st.line_pos) == kMatch;
  }
};

LinePattern line_pattern(ScanState& st, const std::string& text, bool tested_here) {
  return {tested_here && tested(text) ? st.patterns.find(text) : PatternHandle()};
}

// The bounding patterns of one scan, in the order test_bounds tests them.
struct BoundPatterns {
  LinePattern stop_all_instances, stop_instance, stop1, stop1a, stop2, range, item_stop;
  LinePattern table_stop2, table_stop_mark;
};

// The state of one scan_report call.
struct LineScan {
  ScanMode mode;
  int line_limit;
  bool range;
  int lines_read = 0;
  int found = 0;
  int marked = 0;
  bool marking = false;
  int64_t last_found_pos = 0;
  int result = 0;  // the value to return on kReturn
  // The line read last, as the report gave it (null before the first):
  // the scan tests it in place and copies it into cur_line when it ends.
  const std::string* line = nullptr;
};

// Whether any step of test_bounds after the page break count can end a scan
// of `st`: a line limit, an instance scan, or a bounding pattern that is
// tested. The patterns and flags stay as they are for the whole scan (a scan
// only reads lines, stores captures and collects table lines), so a scan
// without bounds skips those steps at every line.
bool has_bounds(const Scan& scan, const LineScan& st) {
  const ScanBounds& s = scan.bounds;
  const bool start = is_start(st.mode);
  return (start && st.line_limit > 0) || (s.instance_mode && scan.state.instance_scan_on) ||
         (st.mode != ScanMode::kStart && tested(s.stop_pattern1)) ||
         (!start && tested(s.stop_pattern1a)) || tested(s.stop_pattern2) ||
         (st.range && tested(s.range_pattern)) || (!start && tested(scan.item.stop_pattern));
}

// Looks up the bounding patterns that a scan of `st`'s mode tests.
BoundPatterns look_up_bounds(Scan& scan, const LineScan& st) {
  const ScanBounds& s = scan.bounds;
  ScanState& run = scan.state;
  const bool start = is_start(st.mode);
  const bool instances = s.instance_mode && run.instance_scan_on;
  const bool table = st.mode == ScanMode::kTable;
  BoundPatterns b;
  b.stop_all_instances = line_pattern(run, s.stop_all_instances, instances);
  b.stop_instance = line_pattern(run, s.stop_instance, instances && !start);
  b.stop1 = line_pattern(run, s.stop_pattern1, st.mode != ScanMode::kStart);
  b.stop1a = line_pattern(run, s.stop_pattern1a, !start);
  b.stop2 = line_pattern(run, s.stop_pattern2, true);
  b.range = line_pattern(run, s.range_pattern, st.range);
  b.item_stop = line_pattern(run, scan.item.stop_pattern, !start);
  b.table_stop2 = line_pattern(run, s.table_stop2, table);
  b.table_stop_mark = line_pattern(run, s.table_stop_mark, table);
  return b;
}

// A stop pattern that matches and is not excused by its skip pattern.
bool stops(ScanState& st, const std::string& line, const LinePattern& stop,
           const std::string& skip) {
  return stop.hits(st, line) && !hits(st, line, skip);
}

// Lines a scan reads one by one before it passes over lines.
constexpr int kLinesBeforeSkip = 16;
// Remembered lines ahead from which a scan passes over them at once.
constexpr size_t kRememberedBeforeSkip = 4;

// What lets a scan pass over lines: when every test it makes of a line is a
// pattern that begins with MS and a literal, a line that does not begin with
// one of the literals after its blanks can end the scan no way, so the scan
// goes from one line that begins with one of them to the next. The literals
// are views into the parsed patterns, which the scan's handles keep.
struct LineSkip {
  bool complete = false;             // every test has its literal here
  const LineIndex* index = nullptr;  // null: no line is passed over through the index
  std::array<std::string_view, 8> literals;
  std::array<LeadKey, 8> keys;  // of the literals, the first `count` of them
  size_t count = 0;
};

// Adds the leading literal of a pattern tested on every line; false when it
// has none, so that no line may be passed over.
bool add_lead_literal(LineSkip& skip, const PatternHandle& handle) {
  if (handle.empty()) return true;  // never matches
  const CompiledPattern& pattern = handle.get();
  if (!pattern.lead_literal || skip.count == skip.literals.size()) return false;
  const Element& lit = pattern.elements[1];
  skip.literals[skip.count] = pattern.view(lit.text_off, lit.text_len);
  skip.keys[skip.count] = LeadKey::of_literal(skip.literals[skip.count]);
  ++skip.count;
  return true;
}

// Fills `skip` with the literals of a scan that tests only patterns, every
// line alike (no line limit, page count, page test or table collection),
// each with a literal; `skip` is not complete for any other scan.
void find_literals(LineSkip& skip, Scan& scan, const LineScan& st, const BoundPatterns* bounds,
                   const PatternHandle& search) {
  ScanState& run = scan.state;
  const bool start = is_start(st.mode);
  if (st.mode == ScanMode::kTable || (start && (st.line_limit > 0 || run.max_start_line_on)))
    return;
  if (scan.bounds.instance_mode && run.instance_scan_on && scan.bounds.page_instances_only) return;
  if (bounds != nullptr) {
    const BoundPatterns& b = *bounds;
    for (const LinePattern* p : {&b.stop_all_instances, &b.stop_instance, &b.stop1, &b.stop1a,
                                 &b.stop2, &b.range, &b.item_stop}) {
      if (!add_lead_literal(skip, p->handle)) return;
    }
  }
  skip.complete = add_lead_literal(skip, search);
}

// Moves the report to the next line that may begin with one of the
// literals, or to the last line (read as a scan of every line would read
// it). Only from the start of a line: the pieces of a long line are read.
void pass_over_lines(ReportFile& report, const LineSkip& skip) {
  if (!report.at_line_start()) return;
  const int64_t pos = report.tell();
  int64_t next = skip.index->size();
  for (size_t i = 0; i < skip.count; ++i)
    next = std::min(next, skip.index->next(skip.literals[i], pos));
  if (next >= skip.index->size()) next = skip.index->last_line_start();
  if (next > pos) report.seek(next);
}

// The page break count of a start scan with a "max start pattern1 line".
void count_page_lines(ScanState& run, const LineScan& st) {
  if (is_start(st.mode) && run.max_start_line_on) {
    run.page_break_count = line_is_page_break(run, *st.line) ? 0 : run.page_break_count + 1;
  }
}

// Tells the load's trace that `pattern` ended the scan on the line read last.
LineVerdict traced(Scan& scan, LineVerdict verdict, TraceBound kind, std::string_view pattern) {
  if (scan.run.host.trace != nullptr)
    scan.run.host.trace->bound(kind, pattern, scan.state.report_file.last_line_start());
  return verdict;
}

// Steps that may end the scan before the search pattern is tried (after
// count_page_lines).
LineVerdict test_bounds(Scan& scan, LineScan& st, const BoundPatterns& b) {
  ScanBounds& s = scan.bounds;
  ScanState& run = scan.state;
  const std::string& line = *st.line;
  const bool start = is_start(st.mode);
  if (start && st.line_limit > 0 && ++st.lines_read > st.line_limit) {
    st.result = kScanPastLimit;
    return LineVerdict::kReturn;
  }
  if (s.instance_mode && run.instance_scan_on) {
    if (start) {
      if ((s.page_instances_only && line_is_page_break(run, line)) ||
          b.stop_all_instances.hits(run, line)) {
        st.result = kScanAtEnd;
        return traced(scan, LineVerdict::kReturn, TraceBound::kStop, "stop all instances");
      }
    } else if (b.stop_instance.hits(run, line) ||
               (s.page_instances_only && line_is_page_break(run, line)) ||
               b.stop_all_instances.hits(run, line)) {
      return traced(scan, LineVerdict::kEndScan, TraceBound::kStop, "stop instance");
    }
  }
  if (stops(run, line, b.stop1, s.skip_stop1)) {
    return traced(scan, LineVerdict::kEndScan, TraceBound::kStop, "stop pattern1");
  }
  if (stops(run, line, b.stop1a, s.skip_stop1a)) {
    return traced(scan, LineVerdict::kEndScan, TraceBound::kStop, "stop pattern1a");
  }
  if (stops(run, line, b.stop2, s.skip_stop2)) {
    // The seek below moves the line read last: the stop is told first.
    traced(scan, LineVerdict::kReturn, TraceBound::kStop, "stop pattern2");
    if (is_continue(st.mode) && st.found > 0) run.report_file.seek(st.last_found_pos);
    st.result = kScanAtEnd;
    return LineVerdict::kReturn;
  }
  if (stops(run, line, b.range, s.skip_range_pattern)) {
    st.result = kScanRangeEnd;
    return traced(scan, LineVerdict::kReturn, TraceBound::kRange, "range pattern");
  }
  if (b.item_stop.hits(run, line)) {
    apply_table_stop(run, s.table_stop_excess_lines, st.marked, st.mode == ScanMode::kTable);
    return traced(scan, LineVerdict::kEndScan, TraceBound::kStop,
                  st.mode == ScanMode::kTable ? "table stop" : "stop pattern");
  }
  return LineVerdict::kGoOn;
}

// add_table_line for `line`.
int add_line_to_table(RunContext& run, ScanState& st, const std::string& line,
                      std::string_view context) {
  if (st.table_lines) {
    st.table_lines->push_back(line);
    if (run.host.trace != nullptr) st.table_line_starts.push_back(st.report_file.last_line_start());
    return 1;
  }
  log_issue(run, context, line, "Can not add to table", 1);
  return 0;
}

// A table line: the table stops, the mark, and the line's collection.
bool collect_table_line(Scan& scan, LineScan& st, const BoundPatterns& b) {
  ScanBounds& s = scan.bounds;
  ScanState& run = scan.state;
  if (b.table_stop2.hits(run, *st.line)) {
    apply_table_stop(run, s.table_stop2_excess_lines, st.marked, true);
    traced(scan, LineVerdict::kEndScan, TraceBound::kStop, "table stop2");
    return false;
  }
  if (b.table_stop_mark.hits(run, *st.line)) st.marking = true;
  run.table_line_count += add_line_to_table(scan.run, run, *st.line, s.search_object_name);
  if (run.table_line_count > kMaxTableLines) {
    // The line stays in the list, outside the count.
    --run.table_line_count;
    return false;
  }
  if (st.marking) ++st.marked;
  return true;
}

// The search pattern on a line of the other modes. True when the scan ends.
bool test_search_pattern(Scan& scan, LineScan& st, const PatternHandle& pattern) {
  ScanState& run = scan.state;
  const std::string& line = *st.line;
  if (pattern.empty() || match(pattern, line, run.captures, run.line_pos) != kMatch) return false;
  if (is_start(st.mode) && run.max_start_line_on &&
      run.page_break_count > scan.bounds.max_start_pattern1_line) {
    return false;
  }
  if (run.stream_filter_on && !line_has_stream(line, run.current_stream_text)) return false;
  ++st.found;
  // An item's continue scan finds several lines; the caller sees only where
  // the scan ended.
  if (is_continue(st.mode) && scan.run.host.trace != nullptr)
    scan.run.host.trace->matched("search pattern", run.report_file.last_line_start());
  if (!run.connectivity_pass && scan.sink.store != nullptr) {
    const bool append = scan.item.special_type == "scroll" || st.mode == ScanMode::kScrollContinue;
    scan.sink.store(scan.sink.context, run.captures, append ? kStoreAppend : kStoreReplace);
  }
  if (!is_continue(st.mode)) return true;
  st.last_found_pos = run.report_file.tell();
  return false;
}

}  // namespace

ScanMode scan_mode_of(std::string_view name) {
  if (name == "start pattern") return ScanMode::kStart;
  if (name == "temp_start_pat_stop_1") return ScanMode::kStartStop1;
  if (name == "table") return ScanMode::kTable;
  if (name == "continue") return ScanMode::kContinue;
  if (name == "scroll continue") return ScanMode::kScrollContinue;
  return ScanMode::kPlain;
}

int match_text(ScanState& st, std::string_view pattern) {
  return kivra::match_text(st.patterns, pattern, st.cur_line, st.captures, st.line_pos);
}

int match_pattern(ScanState& st) { return match_text(st, st.cur_pattern); }

int match_compiled(ScanState& st, const PatternHandle& pattern) {
  return match(pattern, st.cur_line, st.captures, st.line_pos);
}

PatternHandle find_compiled_pattern(ScanState& st, std::string_view pattern) {
  return st.patterns.find(pattern);
}

int read_report_line(ScanState& run) {
  if (!run.report_file.is_open()) return 0;
  return run.report_file.read_line(run.cur_line) ? 1 : 0;
}

bool is_page_break_line(const ScanState& run, char c) {
  const int code = static_cast<signed char>(c);
  for (size_t i = 0; i < 10 && i < run.page_break_chars.size(); ++i) {
    if (run.page_break_chars[i] == kPageBreakEnd) break;
    if (run.page_break_chars[i] == code) return true;
  }
  return false;
}

bool line_has_stream(std::string_view line, std::string_view text) {
  // The line's text ends at its first NUL, as it does for the matcher.
  // A stream name may also end a longer name ("S1" in "S12  S1"): every
  // occurrence is looked at.
  line = line.substr(0, line.find('\0'));
  // An empty name is looked at where it first occurs, the line's start, only.
  if (text.empty()) return !line.empty() && (line[0] == ' ' || (line[0] >= 9 && line[0] <= 13));
  for (size_t at = line.find(text); at != std::string_view::npos; at = line.find(text, at + 1)) {
    const size_t after = at + text.size();
    if (after >= line.size()) return false;  // later occurrences end later still
    const unsigned char c = static_cast<unsigned char>(line[after]);
    if (c == ' ' || (c >= 9 && c <= 13)) return true;
  }
  return false;
}

int add_table_line(RunContext& run, ScanState& st, std::string_view context) {
  return add_line_to_table(run, st, st.cur_line, context);
}

void drop_table_lines(ScanState& run, int n) {
  if (!run.table_lines || run.table_line_count < n) return;
  TextVector& lines = *run.table_lines;
  for (int i = 0; i < n && run.table_line_count > 0; ++i) {
    size_t at = static_cast<size_t>(run.table_line_count - 1);
    if (at < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    if (at < run.table_line_starts.size())
      run.table_line_starts.erase(run.table_line_starts.begin() + static_cast<std::ptrdiff_t>(at));
    --run.table_line_count;
  }
  run.table_line_count = static_cast<int>(lines.size());
}

namespace {

// The scan of scan_report with `pattern` as its search pattern; `compiled`,
// when not null, is its handle.
// The line loop of a scan. `bounds` is null for a scan that has no bounds
// (has_bounds) and collects no table; `bounded` is has_bounds.
int scan_loop(Scan& scan, LineScan& st, const PatternHandle& search, const BoundPatterns* bounds,
              bool bounded) {
  ScanState& run = scan.state;
  // Most scans end within a few lines, where reading them costs less than
  // looking up the next candidate: lines are passed over only in a scan that
  // has gone on for a while (and the index is built only then). A start
  // scan, which looks for a block among lines of other blocks, passes over
  // lines from its first line on once an earlier scan had the index built.
  // Lines the report remembers cost less still to pass over: a scan that
  // reads several of them again passes over them from its first line on.
  ReportFile& report = run.report_file;
  LineSkip skip;
  bool literals_known = report.remembered_ahead() >= kRememberedBeforeSkip;
  if (literals_known) find_literals(skip, scan, st, bounds, search);
  int lines_before_skip = is_start(st.mode) && report.has_line_index() ? 1 : kLinesBeforeSkip;
  bool at_end = false;
  for (;;) {
    if (lines_before_skip > 0 && --lines_before_skip == 0) {
      if (!literals_known) find_literals(skip, scan, st, bounds, search);
      literals_known = true;
      if (skip.complete) skip.index = report.line_index();
    }
    if (skip.index != nullptr) pass_over_lines(report, skip);
    if (skip.complete && report.replaying())
      report.pass_over_remembered(skip.keys.data(), skip.count);
    const std::string* line = report.is_open() ? report.next_line() : nullptr;
    if (line == nullptr) {
      at_end = true;
      break;
    }
    st.line = line;
    count_page_lines(run, st);
    if (bounded) {
      LineVerdict v = test_bounds(scan, st, *bounds);
      if (v == LineVerdict::kReturn) return st.result;
      if (v == LineVerdict::kEndScan) break;
    }
    if (st.mode == ScanMode::kTable) {
      if (!collect_table_line(scan, st, *bounds)) break;
    } else if (test_search_pattern(scan, st, search)) {
      break;
    }
  }
  if (st.mode == ScanMode::kTable && st.marked > 0) drop_table_lines(run, st.marked);
  if (is_continue(st.mode) && st.found > 0) run.report_file.seek(st.last_found_pos);
  return at_end ? kScanAtEnd : st.found;
}

// The scan of scan_report with `pattern` as its search pattern; `compiled`,
// when not null, is its handle.
int scan_lines(Scan& scan, std::string_view pattern, const PatternHandle* compiled, ScanMode mode,
               int line_limit, bool range) {
  ScanState& run = scan.state;
  LineScan st{mode, line_limit, range};
  run.table_line_count = 1;
  // The search pattern is looked up once for the scan, not at every line.
  // A handle from the caller is used in place, without a copy.
  PatternHandle looked_up;
  const PatternHandle* search = &looked_up;
  if (st.mode != ScanMode::kTable && pattern.size() <= kMaxScanPattern) {
    if (compiled != nullptr) {
      search = compiled;
    } else {
      looked_up = find_compiled_pattern(run, pattern);
    }
  }
  // The bounding patterns are looked up once, when the scan has any (or
  // collects a table, whose stops are patterns too).
  const bool bounded = has_bounds(scan, st);
  int result;
  if (!bounded && st.mode != ScanMode::kTable) {
    result = scan_loop(scan, st, *search, nullptr, false);
  } else {
    const BoundPatterns bounds = look_up_bounds(scan, st);
    result = scan_loop(scan, st, *search, &bounds, bounded);
  }
  // The lines were tested where the report keeps them; the last one is the
  // current line from here on.
  if (st.line != nullptr) run.cur_line.assign(*st.line);
  return result;
}

}  // namespace

void pass_over_to(ScanState& st, std::string_view pattern, int64_t end) {
  ReportFile& report = st.report_file;
  const int64_t here = report.tell();
  if (end <= here || !report.at_line_start() || pattern.size() > kMaxScanPattern) return;
  const LineIndex* index = report.line_index();
  if (index == nullptr) return;
  const CompiledPattern& parsed = st.patterns.parsed(pattern);
  if (!parsed.lead_literal) return;
  const Element& lit = parsed.elements[1];
  const int64_t next = index->next(parsed.view(lit.text_off, lit.text_len), here);
  if (next < end) {
    if (next > here) report.seek(next);
    return;
  }
  // No line before `end` can match: the loop would read up to `end`, which
  // it reaches exactly when `end` starts a line.
  if (!report.seek(end) || !report.at_line_start()) report.seek(here);
}

int scan_report(Scan& scan, ScanMode mode, int line_limit, bool range) {
  return scan_lines(scan, scan.state.cur_pattern, nullptr, mode, line_limit, range);
}

int scan_report(Scan& scan, const PatternHandle& compiled, ScanMode mode, int line_limit,
                bool range) {
  assert(!compiled.empty() && compiled.get().text == scan.state.cur_pattern);
  return scan_lines(scan, scan.state.cur_pattern, &compiled, mode, line_limit, range);
}

int scan_for_pattern(Scan& scan, std::string_view pattern, ScanMode mode, bool range, int64_t& pos,
                     int line_limit) {
  // The pattern is the scan's search pattern; the current pattern is left
  // as it is, so nothing needs saving.
  if (!is_start(mode)) {
    mode = ScanMode::kPlain;
    line_limit = 0;
  }
  int result = scan_lines(scan, pattern, nullptr, mode, line_limit, range);
  pos = scan.state.report_file.tell();
  return result;
}

}  // namespace kivra
