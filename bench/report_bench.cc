// Report reading and scanning over a generated report of about 200 MB,
// measured against `wc -l` (reading) and `grep -c` (a start-pattern scan) on
// the same file in the same run. The counters "vs_wc" and "vs_grep" give the
// time of the external tool divided by ours: above 1 means faster than it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pattern/report_file.h"
#include "pattern/scanner.h"
#include "run/load_run.h"

namespace kivra {
namespace {

constexpr size_t kReportBytes = size_t{200} << 20;
constexpr const char* kLiteral = "TEMPERATURE";

// One stream block of the kind simulator reports print; the literal of the
// scan appears only inside a rare note line, never at the start of a line.
std::string stream_block(int n) {
  std::string s = "1\n STREAM S" + std::to_string(n) + "   FROM B" + std::to_string(n % 97) +
                  "   TO B" + std::to_string(n % 89 + 1) + "\n";
  s += "   ----------------------------------------------------------------\n";
  s += "   PHASE                         VAPOR        LIQUID        TOTAL\n";
  s += "   TEMP        DEG F        " + std::to_string(100 + n % 400) + ".25      98.5    " +
       std::to_string(n % 1000) + ".0\n";
  s += "   PRESSURE    PSIA          14.696        14.696       14.696\n";
  s += "   FLOW RATE   LB-MOL/HR   1,234.5678    8,765.4321   10,000.00\n";
  s += "   ENTHALPY    MM BTU/HR     1.5-03       -2.345E+01    -2.19E+01\n";
  s += "   MOLECULAR WEIGHT            18.015       44.01        30.2\n";
  if (n % 1000 == 0) s += "   NOTE: DEW POINT " + std::string(kLiteral) + " NOT REACHED\n";
  s += "\n";
  return s;
}

// The tools write into a file: grep stops at the first match when its output
// is /dev/null, which would not be a count of the whole file.
std::string tool_output() {
  return (std::filesystem::temp_directory_path() /
          ("kivra-report-bench-" + std::to_string(getpid()) + ".out"))
      .string();
}
std::string wc_command(const std::string& path) { return "wc -l " + path + " > " + tool_output(); }
std::string grep_command(const std::string& path) {
  return "grep -c " + std::string(kLiteral) + " " + path + " > " + tool_output();
}

struct Report {
  std::string path;
};

// The best of several timed passes. The tool and our code take turns in the
// same loop, so that both meet the same load of the machine.
class BestPass {
 public:
  void start() { t0_ = std::chrono::steady_clock::now(); }
  void stop() {
    double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    if (d < best_) best_ = d;
  }
  double seconds() const { return best_; }

 private:
  std::chrono::steady_clock::time_point t0_;
  double best_ = 1e9;
};

void run_tool(BestPass& best, const std::string& command) {
  best.start();
  if (std::system(command.c_str()) != -1) best.stop();
}

// Made once per process (and never destroyed, so that the file can still be
// removed at exit).
const Report& report() {
  static const Report* r = [] {
    auto* made = new Report;
    Report& rep = *made;
    rep.path = (std::filesystem::temp_directory_path() /
                ("kivra-report-bench-" + std::to_string(getpid()) + ".txt"))
                   .string();
    std::FILE* f = std::fopen(rep.path.c_str(), "wb");
    std::string chunk;
    size_t written = 0;
    for (int n = 0; written < kReportBytes; ++n) {
      chunk += stream_block(n);
      if (chunk.size() > (1u << 20)) {
        written += std::fwrite(chunk.data(), 1, chunk.size(), f);
        chunk.clear();
      }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(report().path, ec);
      std::filesystem::remove(tool_output(), ec);
    });
    return made;
  }();
  return *r;
}

void BM_ReadReportLines(benchmark::State& state) {
  const Report& rep = report();
  ReportFile file;
  if (!file.open(rep.path)) state.SkipWithError("cannot open the report");
  std::string line;
  int64_t lines = 0;
  BestPass best, wc;
  for (auto _ : state) {
    best.start();
    file.rewind();
    lines = 0;
    while (file.read_line(line)) ++lines;
    best.stop();
    benchmark::DoNotOptimize(lines);
    state.PauseTiming();
    run_tool(wc, wc_command(rep.path));
    state.ResumeTiming();
  }
  const double per_pass = best.seconds();
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["MB/s"] = static_cast<double>(file.tell()) / 1e6 / per_pass;
  state.counters["best_ms"] = per_pass * 1e3;
  state.counters["wc_best_ms"] = wc.seconds() * 1e3;
  state.counters["vs_wc"] = wc.seconds() / per_pass;
  state.SetBytesProcessed(state.iterations() * file.tell());
}
BENCHMARK(BM_ReadReportLines)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartScanForRareLiteral(benchmark::State& state) {
  const Report& rep = report();
  LoadRun run;
  if (!run.report_file.open(rep.path)) state.SkipWithError("cannot open the report");
  run.object_in_memory = true;
  run.memory.emplace();
  run.cur_pattern = "MS\n\"" + std::string(kLiteral) + "\"\nANY";
  BestPass best, grep;
  int result = 0;
  for (auto _ : state) {
    best.start();
    run.report_file.rewind();
    Scan scan = scan_of(run);
    result = scan_report(scan, ScanMode::kStart, 0, false);
    best.stop();
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    run_tool(grep, grep_command(rep.path));
    state.ResumeTiming();
  }
  const double per_pass = best.seconds();
  state.counters["result"] = result;
  state.counters["best_ms"] = per_pass * 1e3;
  state.counters["grep_best_ms"] = grep.seconds() * 1e3;
  state.counters["vs_grep"] = grep.seconds() / per_pass;
  state.SetBytesProcessed(state.iterations() * run.report_file.tell());
}
BENCHMARK(BM_StartScanForRareLiteral)->Unit(benchmark::kMillisecond)->Iterations(10);

// The external tools alone.
void BM_WcLines(benchmark::State& state) {
  const Report& rep = report();
  for (auto _ : state) {
    if (std::system(wc_command(rep.path).c_str()) == -1) state.SkipWithError("wc");
  }
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GrepCount(benchmark::State& state) {
  const Report& rep = report();
  const std::string cmd = grep_command(rep.path);
  for (auto _ : state) {
    if (std::system(cmd.c_str()) == -1) state.SkipWithError("grep");
  }
}
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace kivra
