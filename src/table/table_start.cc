// The table start search of a table search, answered from the memory of an
// iteration's turns where it may be.
#include "table/table_start.h"

#include "capture/variables.h"
#include "pattern/scanner.h"

namespace kivra {
namespace {

struct StartScan {
  ScanMode mode = ScanMode::kStart;
  int line_limit = 0;
};

// How the search's table search mode scans for the start lines.
StartScan start_scan_of(const SearchDef& s) {
  if (s.table_continue_start) return {ScanMode::kStart, s.table_start_margin};
  if (s.table_continue_stop1) return {ScanMode::kStartStop1, s.table_start_margin};
  if (s.table_continue) return {ScanMode::kPlain, 0};
  return {ScanMode::kStart, 0};
}

// A scan over the run whose found captures go to the variable store, or
// nowhere.
Scan scan_of(CaptureRun& run, bool store) {
  return Scan{run, run, run.search, run.item, store ? variable_sink(run) : CaptureSink{}};
}

// "pre table start" and then "table start", with the stream filter on in a
// stream search. Above 0 when found.
int scan_table_start(CaptureRun& run, const StartScan& start) {
  const SearchDef& s = run.search;
  Scan scan = scan_of(run, true);
  int64_t pos = 0;
  run.stream_filter_on = s.stream_mode;
  int result = 1;
  if (!s.pre_table_start.empty())
    result = scan_for_pattern(scan, s.pre_table_start, start.mode, true, pos, start.line_limit);
  if (result > 0)
    result = scan_for_pattern(scan, s.table_start, start.mode, true, pos, start.line_limit);
  run.stream_filter_on = false;
  return result;
}

// Everything a table start scan from `from` depends on besides the report
// and the stream filter.
std::string memory_key(const CaptureRun& run, ScanMode mode, int64_t from) {
  const SearchDef& s = run.search;
  std::string key = std::to_string(from);
  key += '\0';
  key += std::to_string(static_cast<int>(mode));
  key += run.instance_scan_on && s.instance_mode ? 'i' : '-';
  key += s.page_instances_only ? 'p' : '-';
  for (const std::string* t :
       {&s.table_start, &run.item.stop_pattern, &s.stop_pattern1, &s.skip_stop1, &s.stop_pattern1a,
        &s.skip_stop1a, &s.stop_pattern2, &s.skip_stop2, &s.range_pattern, &s.skip_range_pattern,
        &s.stop_instance, &s.stop_all_instances}) {
    key += '\0';
    key += *t;
  }
  return key;
}

bool holds_filter(std::string_view line, bool use_filter, std::string_view filter) {
  return !use_filter || line_has_stream(line, filter);
}

// Reads on from where the memory stops up to the next line the table start
// pattern matches, or to the scan's end; the index of the line remembered,
// or -1 at the end. The line's captures are not stored.
int read_on(CaptureRun& run, TableStartMemory& m, ScanMode mode) {
  Scan scan = scan_of(run, false);
  int64_t pos = 0;
  run.report_file.seek(m.scanned_to);
  const int result = scan_for_pattern(scan, run.search.table_start, mode, true, pos, 0);
  m.scanned_to = run.report_file.tell();
  if (result > 0) return m.add(run.cur_line, m.scanned_to);
  m.complete = true;
  m.end_result = result;
  m.end_line = run.cur_line;
  return -1;
}

// The scan of scan_table_start answered from the memory: the first line
// after index `after` that holds the current stream. On a find, `after` is
// its index and the report, the current line and the variables are as the
// scan leaves them.
int remembered_table_start(CaptureRun& run, TableStartMemory& m, ScanMode mode, int& after) {
  const bool use_filter = run.search.stream_mode;
  int i = m.find(after, use_filter, run.current_stream_text);
  while (i < 0 && !m.complete) {
    const int added = read_on(run, m, mode);
    if (added >= 0 && holds_filter(m.line(added).text, use_filter, run.current_stream_text))
      i = added;
  }
  if (i < 0) {
    run.report_file.seek(m.scanned_to);
    run.cur_line = m.end_line;
    return m.end_result;
  }
  after = i;
  const TableStartMemory::Line& line = m.line(i);
  run.report_file.seek(line.end);
  run.cur_line = line.text;
  match_text(run, run.search.table_start);
  store_captured_variables(run, run.variable_object,
                           run.item.special_type == "scroll" ? kStoreAppend : kStoreReplace);
  return 1;
}

}  // namespace

bool uses_table_start_memory(const CaptureRun& run, const TableStartMemory* memory) {
  const SearchDef& s = run.search;
  return memory != nullptr && s.pre_table_start.empty() && start_scan_of(s).line_limit == 0 &&
         !run.max_start_line_on;
}

bool find_table_start(CaptureRun& run, TableStartMemory* memory) {
  SearchDef& s = run.search;
  const StartScan start = start_scan_of(s);
  const bool remembered = uses_table_start_memory(run, memory);
  if (remembered) memory->prepare(memory_key(run, start.mode, memory->from()));
  int after = -1;
  std::string header;
  for (;;) {
    s.embedded_header_found = false;
    const int result = remembered ? remembered_table_start(run, *memory, start.mode, after)
                                  : scan_table_start(run, start);
    if (result <= 0) return false;
    header = run.cur_line;
    const bool avoided = !s.avoid_header_pattern.empty() &&
                         scan_header_near(run, s.avoid_header_pattern, s.avoid_header_pattern_size);
    run.cur_line = header;
    if (avoided) continue;
    if (!s.embeded_only_header_pattern.empty() &&
        scan_header_near(run, s.embeded_only_header_pattern, s.embeded_only_header_range)) {
      s.embedded_header_found = true;
    }
    run.cur_line = header;
    return true;
  }
}

int scan_header_near(CaptureRun& run, std::string_view pattern, int line_count) {
  const int64_t end = run.report_file.tell();
  run.report_file.rewind();
  read_report_line(run);  // the report's first line is never tested
  run.cur_pattern.assign(pattern);
  bool matched = false;
  int distance = 0;
  while (run.report_file.tell() < end) {
    if (!read_report_line(run)) break;
    if (match_pattern(run) == kMatch) {
      store_captured_variables(run, run.variable_object, kStoreReplace);
      matched = true;
      distance = 0;
    }
    if (matched) ++distance;
  }
  run.report_file.seek(end);
  return matched && distance <= line_count ? 1 : 0;
}

}  // namespace kivra
