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

// Keeps what a header line would store, in the cache instead of the store.
// The header scans store with replacement, so the latest value per variable
// is exactly what a full scan would leave.
class CacheSink : public VariableSink {
 public:
  CacheSink(HeaderScanCache& cache, int64_t line) : cache_(cache), line_(line) {}
  void put(std::string_view name, std::string_view value, char, double number,
           const CaptureSpan& span) override {
    auto [it, added] = cache_.index.try_emplace(std::string(name), cache_.net.size());
    if (added) cache_.net.emplace_back(std::string(name), HeaderScanCache::Value{});
    HeaderScanCache::Value& v = cache_.net[it->second].second;
    v.text.assign(value);
    v.number = number;
    v.line = line_;
    v.first = span.first;
    v.span.assign(span.text);
  }

 private:
  HeaderScanCache& cache_;
  int64_t line_;
};

// Writes the values of the cache into the variable store.
void replay_cache(LoadRun& run, const HeaderScanCache& cache) {
  for (const auto& [name, value] : cache.net) {
    if (run.host.trace != nullptr) {
      const size_t last = value.first + (value.span.empty() ? 0 : value.span.size() - 1);
      run.host.trace->captured(
          TraceCapture{name, value.line, value.first, last, value.span, value.text, kStoreReplace});
    }
    if (cache.in_memory) {
      store_memory_variable(run, name, value.text, kStoreReplace);  // absent lists take nothing
    } else {
      run.host.files->write_slot(run.spec_path, run.variable_object, name, kStoreReplace,
                                 value.text, value.number);
    }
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
  cache.net.clear();
  cache.index.clear();
  start_at_second_line(run);
  cache.scanned_to = run.report_file.tell();
}

}  // namespace

void scan_header(LoadRun& run, int64_t pos, std::string_view pattern) {
  start_at_second_line(run);
  run.cur_pattern.assign(pattern);
  while (run.report_file.tell() < pos) {
    pass_over_to(run, pattern, pos);
    if (run.report_file.tell() >= pos || !read_report_line(run)) break;
    if (match_pattern(run) == kMatch) {
      store_captured_variables(run, run.variable_object, kStoreReplace);
    }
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
    pass_over_to(run, pattern, pos);
    if (run.report_file.tell() >= pos || !read_report_line(run)) break;
    if (match_pattern(run) == kMatch) {
      CacheSink sink(cache, run.report_file.last_line_start());
      store_captured_variables(run, sink, kStoreReplace);
    }
  }
  cache.scanned_to = run.report_file.tell();
  replay_cache(run, cache);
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
