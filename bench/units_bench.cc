// The completion of the parent lists at the end of a load
// (finish_parent_objects) over one parent of N members in a new output file,
// as a load of N stream blocks leaves it. The argument is N.
//
// BM_FinishKept: every member has its "ITEM MODEL" and nothing substitutes
// for it, so nothing changes (the whole load of the search benchmarks).
// BM_FinishPruned: every tenth member has no "ITEM MODEL" and leaves the list.
// BM_FinishSubstituted: every thousandth member is substituted for by two
// items, which join the list at its end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "capture/units.h"
#include "host/object_file.h"
#include "run/load_run.h"
#include "testing/quiet.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;

enum class Shape { kKept, kPruned, kSubstituted };

struct Bench {
  Bench() : files(make_sqlite_object_files(ObjectFileOptions{.sync = false})) {
    run.host = Host{files.get(), &status, &util, &registry};
    run.output_path =
        (fs::temp_directory_path() / ("kivra-units-bench-" + std::to_string(getpid()))).string();
  }
  std::unique_ptr<ObjectFiles> files;
  QuietStatus status;
  QuietUtility util;
  FixedVersionRegistry registry{"bench"};
  LoadRun run;
};

// The output of a load: the items, their registrations under "Streams" and
// the substitutes of `shape`. Never written to the disk.
void fill(Bench& b, int n, Shape shape) {
  ObjectFiles& f = *b.files;
  const std::string& out = b.run.output_path;
  f.create(out);
  for (const char* fixed : {"_parent_object_", "_other_object_", "_substitute_parent_object_"})
    f.create_object(out, fixed);
  f.add_member(out, "_parent_object_", "Streams");
  for (int i = 0; i < n; ++i) {
    const std::string name = "S" + std::to_string(i);
    f.write_slot(out, name, "TEMPERATURE", 'f', "20.25", 20.25);
    if (shape != Shape::kPruned || i % 10 != 0)
      f.write_slot(out, name, "ITEM MODEL", 'c', "STREAM", 0);
    f.add_member(out, "Streams", name);
    if (shape == Shape::kSubstituted && i % 1000 == 0) {
      const std::string object = "__&&_substitute___" + name;
      for (const char* part : {"a", "b"}) {
        f.write_slot(out, name + part, "ITEM MODEL", 'c', "STREAM", 0);
        f.add_member(out, object, name + part);
      }
      f.add_member(out, "_substitute_parent_object_", object);
    }
  }
}

void finish(benchmark::State& state, Shape shape) {
  const int n = static_cast<int>(state.range(0));
  Bench b;
  for (auto _ : state) {
    state.PauseTiming();
    fill(b, n, shape);
    state.ResumeTiming();
    finish_parent_objects(b.run, "_parent_object_");
    state.PauseTiming();
    b.files->close_discard(b.run.output_path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_FinishKept(benchmark::State& state) { finish(state, Shape::kKept); }
void BM_FinishPruned(benchmark::State& state) { finish(state, Shape::kPruned); }
void BM_FinishSubstituted(benchmark::State& state) { finish(state, Shape::kSubstituted); }
BENCHMARK(BM_FinishKept)->Arg(14000)->Arg(140000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinishPruned)->Arg(14000)->Arg(140000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinishSubstituted)
    ->Arg(14000)
    ->Arg(140000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kivra
