// A stream table search over a generated report whose tables hold five
// stream columns each (a header of stream names, then temperature,
// pressure, flow and enthalpy rows): the search runs once per stream of
// "stream_list", and each table's passes save its five streams. The
// argument is the number of streams; "us/stream" stays flat when the time
// grows linearly with them.
//
// BM_StreamTable: the turns find their table starts in what the earlier
// turns' scans have read. BM_StreamTableRescan: every turn scans the report
// again from the search's data position, as a plain repetition of the table
// search does, which costs the square of the number of tables.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "host/object_file.h"
#include "run/load_run.h"
#include "spec/search_object.h"
#include "table/iteration.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;

constexpr int kStreamsPerTable = 5;

const fs::path& work_dir() {
  static const ScratchDir dir("kivra-table-bench");
  return dir.path;
}

std::string cell(const std::string& text) { return text + std::string(12 - text.size(), ' '); }

// The report of `streams` streams S1, S2, ..., written once per size.
const std::string& report_of(int streams) {
  static std::map<int, std::string> paths;
  auto it = paths.find(streams);
  if (it != paths.end()) return it->second;
  std::string path = (work_dir() / ("streams-" + std::to_string(streams) + ".txt")).string();
  std::ofstream out(path, std::ios::binary);
  out << " FLOWSHEET REPORT\n\n";
  for (int first = 1; first <= streams; first += kStreamsPerTable) {
    std::string header = " STREAM ID           ", temp = " TEMPERATURE C       ",
                pres = " PRESSURE KPA        ", flow = " MOLAR FLOW KMOL/H   ",
                enth = " ENTHALPY KW         ";
    for (int s = first; s < first + kStreamsPerTable && s <= streams; ++s) {
      header += cell("S" + std::to_string(s));
      temp += cell(std::to_string(20 + s % 400) + ".25");
      pres += cell("1,013.25");
      flow += cell(std::to_string(100 + s % 900) + ".5");
      enth += cell("-2.345E+03");
    }
    out << " STREAM SUMMARY\n"
        << header << "\n"
        << temp << "\n"
        << pres << "\n"
        << flow << "\n"
        << enth << "\n\n";
  }
  return paths.emplace(streams, path).first->second;
}

std::string write_spec(ObjectFiles& f, int streams) {
  std::string spec = (work_dir() / ("spec-" + std::to_string(streams))).string();
  fs::remove(object_file_disk_path(spec));
  f.create(spec);
  write_slot(f, spec, "streams", "search flag", "table");
  write_slot(f, spec, "streams", "special type", "stream");
  write_slot(f, spec, "streams", "table start", "MS\n\"STREAM ID\"");
  write_slot(f, spec, "streams", "table stop", "MS\nEOL");
  write_slot(f, spec, "streams", "table flag", "left justified");
  write_slot(f, spec, "streams", "column delimiter", "\"  \"");
  write_slot(f, spec, "streams", "search object", "temp\npres\nflow\nenth");
  write_slot(f, spec, "streams", "object name", "_STREAM");
  write_slot(f, spec, "streams", "parent", "\"Streams\"");
  write_slot(f, spec, "streams", "slots object", "slots");
  write_slot(f, spec, "streams", "ITEM MODEL", "STREAM");
  write_slot(f, spec, "streams", "variable object", "_object_in_memory_");
  const char* rows[][2] = {
      {"temp", "TEMPERATURE"}, {"pres", "PRESSURE"}, {"flow", "MOLAR FLOW"}, {"enth", "ENTHALPY"}};
  for (auto& [object, label] : rows) {
    write_slot(f, spec, object, "search type", "simple");
    write_slot(f, spec, object, "column label", "_STREAM");
    write_slot(f, spec, object, "search pattern", std::string("MS\n\"") + label + "\"");
    write_slot(f, spec, object, "cell pattern", std::string("#") + object + "[N]");
    write_slot(f, spec, "slots", object, std::string("#") + object);
  }
  std::vector<std::string> names;
  for (int s = 1; s <= streams; ++s) names.push_back("S" + std::to_string(s));
  f.store_members(spec, "stream_list", names);
  f.close_keep(spec);
  return spec;
}

struct Bench : BenchRun {
  Bench() : BenchRun(ObjectFileOptions{.sync = false}) {}
};

// The stream items the search wrote into `out`.
int stream_items(ObjectFiles& f, const std::string& out) {
  std::string members;
  f.slot_names(out, "Streams", members);
  return static_cast<int>(std::count(members.begin(), members.end(), '\n'));
}

void stream_table(benchmark::State& state, TableStartSearch how) {
  const int streams = static_cast<int>(state.range(0));
  const std::string& report = report_of(streams);
  Bench b;
  const std::string spec = write_spec(*b.files, streams);
  const std::string out = (work_dir() / "out").string();
  LoadRun& r = b.run;
  for (auto _ : state) {
    state.PauseTiming();
    b.start_search(spec, out, report, "streams");
    r.memory.emplace();
    state.ResumeTiming();
    if (iterate_streams(r, 0, how) != 1) state.SkipWithError("iteration failed");
    state.PauseTiming();
    if (stream_items(*b.files, out) != streams) state.SkipWithError("not every stream was saved");
    r.report_file.close();
    b.files->close_discard(out);
    b.files->close_discard(spec);
    state.ResumeTiming();
  }
  state.counters["us/stream"] =
      benchmark::Counter(static_cast<double>(state.iterations() * streams) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StreamTable(benchmark::State& state) { stream_table(state, TableStartSearch::kRemembered); }
void BM_StreamTableRescan(benchmark::State& state) {
  stream_table(state, TableStartSearch::kRescan);
}
BENCHMARK(BM_StreamTable)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StreamTableRescan)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kivra
