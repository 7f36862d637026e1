// Reads back over report lines already passed: the header scans of a search
// pass and the step back to the start of the line just read.
#include <algorithm>
#include <string>

#include "capture/variables.h"
#include "host/text_list.h"
#include "pattern/matcher.h"
#include "pattern/scanner.h"
#include "run/search_loop.h"

namespace kivra {
namespace {

// How far back step_back_line looks for the line.
constexpr int64_t kStepBackStretch = 300;

// The header scans never test the report's first line.
void start_at_second_line(LoadRun& run) {
  run.report_file.rewind();
  read_report_line(run);
}

// Stores the captures of a matching header line into the cache instead of
// the variable store. The scan stores with replacement, so what the cache
// keeps per variable is exactly the value a full scan would leave.
void store_into_cache(LoadRun& run, HeaderScanCache& cache) {
  if (cache.in_memory) {
    std::swap(run.memory, cache.net);
    store_captured_variables(run, run.variable_object, 'c');
    std::swap(run.memory, cache.net);
  } else {
    store_captured_variables(run, cache.scratch, 'c');
  }
}

// Copies the net values of the cache into the variable store.
void replay_cache(LoadRun& run, const HeaderScanCache& cache) {
  if (cache.in_memory) {
    // Lists deleted by an item save take nothing (the next pass makes new ones).
    if (!run.memory) return;
    for (size_t i = 0; i < cache.net->size(); ++i)
      run.memory->set(cache.net->name_at(i), cache.net->value_at(i));
    return;
  }
  ObjectFiles& files = *run.host.files;
  std::string names, name, text;
  double number = 0;
  if (files.slot_names(run.spec_path, cache.scratch, names) != 0) return;
  while (take_first_item(names, name) == 0) {
    files.read_slot(run.spec_path, cache.scratch, name, text, number);
    files.write_slot(run.spec_path, run.variable_object, name, 'c', text, number);
  }
}

bool cache_applies(const LoadRun& run, const HeaderScanCache& cache, int64_t pos,
                   std::string_view pattern) {
  return cache.valid && cache.pattern == pattern && cache.in_memory == run.object_in_memory &&
         cache.variable_object == run.variable_object && pos >= cache.scanned_to;
}

void reset_cache(LoadRun& run, HeaderScanCache& cache, std::string_view pattern) {
  cache.valid = true;
  cache.pattern.assign(pattern);
  cache.in_memory = run.object_in_memory;
  cache.variable_object = run.variable_object;
  cache.net.emplace();
  if (!cache.in_memory) run.host.files->delete_object(run.spec_path, cache.scratch);
  start_at_second_line(run);
  cache.scanned_to = run.report_file.tell();
}

}  // namespace

void scan_header(LoadRun& run, int64_t pos, std::string_view pattern) {
  start_at_second_line(run);
  run.cur_pattern.assign(pattern);
  while (run.report_file.tell() < pos) {
    if (!read_report_line(run)) break;
    if (match_pattern(run) == kMatch) store_captured_variables(run, run.variable_object, 'c');
  }
}

void scan_header_cached(LoadRun& run, HeaderScanCache& cache, int64_t pos,
                        std::string_view pattern) {
  if (!cache_applies(run, cache, pos, pattern)) {
    reset_cache(run, cache, pattern);
  } else {
    run.report_file.seek(cache.scanned_to);
  }
  run.cur_pattern.assign(pattern);
  while (run.report_file.tell() < pos) {
    if (!read_report_line(run)) break;
    if (match_pattern(run) == kMatch) store_into_cache(run, cache);
  }
  cache.scanned_to = run.report_file.tell();
  replay_cache(run, cache);
}

int scan_header_near(LoadRun& run, std::string_view pattern, int line_count) {
  const int64_t end = run.report_file.tell();
  start_at_second_line(run);
  run.cur_pattern.assign(pattern);
  bool matched = false;
  int distance = 0;
  while (run.report_file.tell() < end) {
    if (!read_report_line(run)) break;
    if (match_pattern(run) == kMatch) {
      store_captured_variables(run, run.variable_object, 'c');
      matched = true;
      distance = 0;
    }
    if (matched) ++distance;
  }
  run.report_file.seek(end);
  return matched && distance <= line_count ? 1 : 0;
}

void step_back_line(LoadRun& run) {
  ReportFile& report = run.report_file;
  const int64_t here = report.tell();
  // The common case: the line is the one just read, whose start is known.
  const int64_t last = report.last_line_start();
  std::string line;
  if (last < here && report.seek(last) && report.read_line(line) && line == run.cur_line &&
      report.tell() == here) {
    report.seek(last);
    return;
  }
  // Otherwise look for it among the lines of the last 300 bytes. The line
  // piece in which the stretch begins is incomplete and is dropped.
  const int64_t from = std::max<int64_t>(0, here - kStepBackStretch);
  if (report.seek(from)) {
    if (from > 0) report.read_line(line);
    for (int64_t start = report.tell(); start < here; start = report.tell()) {
      if (!report.read_line(line)) break;
      if (line == run.cur_line) {
        report.seek(start);
        return;
      }
    }
  }
  report.seek(here);
}

}  // namespace kivra
