// Whole loads of a generated report of stream blocks (a name line, then
// temperature, pressure, flow and enthalpy lines, a page header every ten
// blocks) with one "all" search of four items. The argument is the report
// size in MB; "MB/s" is report bytes per second of the load, "us/MB" the time
// per MB, which stays flat when the time grows linearly with the report.
//
// BM_Load: the load without a header pattern. BM_LoadHeader: with a header
// pattern that reads the page number above each block. BM_Search: the search
// alone (no open, no close) without a header pattern; BM_CloseOutput the close
// with keep of the output it leaves (SQLite writing the new file, flushed to
// disk). BM_SearchHeader*: the
// search alone with the header pattern, the captures carried from pass to
// pass (Carried) or rescanned from the top at every pass (FromTop), on small
// reports since the rescan is quadratic.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_run.h"
#include "host/object_file.h"
#include "run/run_load.h"
#include "run/search_loop.h"
#include "spec/search_object.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;

// A scratch directory for the reports and files, removed at exit.
const fs::path& work_dir() {
  static const ScratchDir dir("kivra-search-bench");
  return dir.path;
}

// The report of `mb` MB, written once per size.
const std::string& report_of(int mb) {
  static std::map<int, std::string> paths;
  auto it = paths.find(mb);
  if (it != paths.end()) return it->second;
  std::string path = (work_dir() / ("report-" + std::to_string(mb) + ".txt")).string();
  std::ofstream out(path, std::ios::binary);
  const size_t size = static_cast<size_t>(mb) << 20;
  size_t written = 0;
  std::string block;
  for (int n = 0; written < size; ++n) {
    block.clear();
    if (n % 10 == 0) {
      block += "\f  FLOWSHEET REPORT                                   PAGE " +
               std::to_string(n / 10 + 1) + "\n\n";
    }
    // Three columns (vapour, liquid, total), as simulators print streams.
    block += " STREAM S" + std::to_string(n) + "         FROM B" + std::to_string(n % 97) +
             "      TO B" + std::to_string(n % 89 + 1) +
             "      VAPOR        LIQUID         TOTAL\n";
    block += "   TEMPERATURE    C            " + std::to_string(20 + n % 400) + ".25        " +
             std::to_string(20 + n % 400) + ".25        " + std::to_string(20 + n % 400) + ".25\n";
    block += "   PRESSURE       KPA        1,013.25      1,013.25      1,013.25\n";
    block += "   FLOW           KG/H         " + std::to_string(1000 + n % 9000) +
             ".5      2,345.67      3,346.17\n";
    block += "   ENTHALPY       KJ/H      -2.345E+05    -1.234E+05    -3.579E+05\n\n";
    out << block;
    written += block.size();
  }
  return paths.emplace(mb, path).first->second;
}

// KIVRA_BENCH_EARLY_WRITING=0 turns the early writing of new files off, to
// compare the close done all at the end.
ObjectFileOptions bench_file_options() {
  ObjectFileOptions options;
  if (const char* v = std::getenv("KIVRA_BENCH_EARLY_WRITING"); v != nullptr && *v == '0')
    options.early_writing_from = 0;
  return options;
}

struct Bench : BenchRun {
  Bench() : BenchRun(bench_file_options()) {}
};

// The specification: one "all" search of four items.
std::string write_spec(ObjectFiles& f, const std::string& report, bool header) {
  std::string spec = (work_dir() / (header ? "spec-header" : "spec")).string();
  fs::remove(object_file_disk_path(spec));
  f.create(spec);
  write_slot(f, spec, "_global_spec_", "ascii file", report);
  write_slot(f, spec, "_global_spec_", "output report", (work_dir() / "bench.log").string());
  write_slot(f, spec, "_global_spec_", "output object", (work_dir() / "out").string());
  write_slot(f, spec, "_global_spec_", "input file type", "generic");
  write_slot(f, spec, "_s_all_", "streams", "streams");
  write_slot(f, spec, "streams", "search flag", "all");
  write_slot(f, spec, "streams", "start pattern1", "MS\n\"STREAM\"\nMS\n#NAME[ETN]\nMS");
  if (header)
    write_slot(f, spec, "streams", "header pattern",
               "MS\n\"FLOWSHEET REPORT\"\nMS\n\"PAGE\"\nMS\n#PAGE[N]");
  write_slot(f, spec, "streams", "search object", "temp\npres\nflow\nenth");
  write_slot(f, spec, "streams", "object name", "_NAME");
  write_slot(f, spec, "streams", "parent", "\"Streams\"");
  write_slot(f, spec, "streams", "slots object", "slots");
  write_slot(f, spec, "streams", "ITEM MODEL", "STREAM");
  write_slot(f, spec, "streams", "variable object", "_object_in_memory_");
  const char* items[][2] = {
      {"temp", "TEMPERATURE"}, {"pres", "PRESSURE"}, {"flow", "FLOW"}, {"enth", "ENTHALPY"}};
  for (auto& [item, label] : items) {
    write_slot(f, spec, item, "search pattern",
               std::string("MS\n\"") + label + "\"\nMS\nETN\nMS\n#" + item + "[N]");
    write_slot(f, spec, "slots", item, std::string("#") + item);
  }
  if (header) write_slot(f, spec, "slots", "page", "#PAGE");
  f.close_keep(spec);
  return spec;
}

void set_counters(benchmark::State& state, int mb) {
  state.SetBytesProcessed(state.iterations() * (int64_t{mb} << 20));
  state.counters["us/MB"] =
      benchmark::Counter(static_cast<double>(state.iterations() * mb) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void load(benchmark::State& state, bool header) {
  const int mb = static_cast<int>(state.range(0));
  const std::string& report = report_of(mb);
  Bench b;
  const std::string spec = write_spec(*b.files, report, header);
  for (auto _ : state) {
    fs::remove(object_file_disk_path((work_dir() / "out").string()));
    b.run.args = LoadArgs{};
    if (run_load(b.run, spec) != kRunNormalEnd) state.SkipWithError("load failed");
  }
  set_counters(state, mb);
}

void BM_Load(benchmark::State& state) { load(state, false); }
void BM_LoadHeader(benchmark::State& state) { load(state, true); }
BENCHMARK(BM_Load)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadHeader)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search alone, the files opened by hand; the timing covers the search
// (kSearch) or the close with keep of the output it filled (kClose).
enum class Timed { kSearch, kClose };

void search(benchmark::State& state, HeaderScanMode mode, bool header,
            Timed timed = Timed::kSearch) {
  const int mb = static_cast<int>(state.range(0));
  const std::string& report = report_of(mb);
  Bench b;
  const std::string spec = write_spec(*b.files, report, header);
  const std::string out = (work_dir() / "search-out").string();
  LoadRun& r = b.run;
  for (auto _ : state) {
    state.PauseTiming();
    b.start_search(spec, out, report, "streams");
    if (timed == Timed::kSearch) state.ResumeTiming();
    if (run_search_request(r, mode) != 0) state.SkipWithError("search failed");
    if (timed == Timed::kSearch) state.PauseTiming();
    r.report_file.close();
    if (timed == Timed::kClose) {
      state.ResumeTiming();
      if (b.files->close_keep(out) != 0) state.SkipWithError("close failed");
      state.PauseTiming();
    } else {
      b.files->close_discard(out);
    }
    b.files->close_discard(spec);
    state.ResumeTiming();
  }
  set_counters(state, mb);
}

void BM_Search(benchmark::State& state) { search(state, HeaderScanMode::kCarried, false); }
void BM_SearchHeaderCarried(benchmark::State& state) {
  search(state, HeaderScanMode::kCarried, true);
}
void BM_SearchHeaderFromTop(benchmark::State& state) {
  search(state, HeaderScanMode::kFromTop, true);
}
void BM_CloseOutput(benchmark::State& state) {
  search(state, HeaderScanMode::kCarried, false, Timed::kClose);
}
BENCHMARK(BM_CloseOutput)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Search)
    ->Arg(4)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SearchHeaderCarried)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SearchHeaderFromTop)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kivra
