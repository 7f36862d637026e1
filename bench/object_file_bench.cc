// Object files: slot writes and reads in the working copy, and a run over a
// large file (open, a few thousand writes, close with keep).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/object_file.h"

namespace {

using kivra::ObjectFiles;

// Times slot access through ObjectFiles on files that fill builds from the lists in Names. The
// names are made before the timed loops, which then mostly index them. The read and write
// benchmarks work on freshly created files and discard them after the loop. The last one keeps a
// large source file on disk and times whole runs over copies of it.
struct Names {
  std::vector<std::string> objects, slots;
  Names(int object_count, int slot_count) {
    for (int i = 0; i < object_count; ++i) objects.push_back("STREAM-" + std::to_string(i));
    for (int i = 0; i < slot_count; ++i) slots.push_back("slot name " + std::to_string(i));
  }
};

// The process id keeps concurrent runs apart, and create_directories accepts an existing
// directory, so each benchmark can call this again, even after another has removed it.
std::string scratch_dir() {
  auto dir = std::filesystem::temp_directory_path() / ("kivra-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// A file of 100 objects of 50 slots, in memory.
void fill(ObjectFiles& files, const std::string& path, const Names& names) {
  files.create(path);
  for (const auto& o : names.objects) {
    // One write per pair: 100 by 50 names give 5,000 slots, 1,000 by 1,000 a million.
    for (const auto& s : names.slots) files.write_slot(path, o, s, 'c', "initial", 0);
  }
}

void BM_SlotWrite(benchmark::State& state) {
  auto files = kivra::make_sqlite_object_files();
  std::string path = scratch_dir() + "/writes";
  Names names(100, 50);
  fill(*files, path, names);
  size_t i = 0;
  for (auto _ : state) {
    const std::string& object = names.objects[i % 100];
    // The slot advances once all objects have had a turn: i = 99 is STREAM-99 with slot 0, i = 100
    // is STREAM-0 with slot 1, and i = 5000 starts over. Every write therefore replaces a slot
    // that fill made.
    const std::string& slot = names.slots[(i / 100) % 50];
    benchmark::DoNotOptimize(files->write_slot(path, object, slot, 'f', "1234.5678", 1234.5678));
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  files->close_discard(path);
}
BENCHMARK(BM_SlotWrite);

void BM_SlotRead(benchmark::State& state) {
  auto files = kivra::make_sqlite_object_files();
  std::string path = scratch_dir() + "/reads";
  Names names(100, 50);
  fill(*files, path, names);
  std::string text;
  double number;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& object = names.objects[i % 100];
    const std::string& slot = names.slots[(i / 100) % 50];
    benchmark::DoNotOptimize(files->read_slot(path, object, slot, text, number));
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  files->close_discard(path);
}
BENCHMARK(BM_SlotRead);

// Reads that alternate between two open files, as a run does between the
// specification and the output object file.
void BM_SlotReadTwoFiles(benchmark::State& state) {
  auto files = kivra::make_sqlite_object_files();
  std::string paths[2] = {scratch_dir() + "/spec", scratch_dir() + "/output"};
  Names names(100, 50);
  fill(*files, paths[0], names);
  fill(*files, paths[1], names);
  std::string text;
  double number;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& object = names.objects[i % 100];
    const std::string& slot = names.slots[(i / 100) % 50];
    // Since 100 is even, the parity of i also fixes the object: the first file is read at
    // even-numbered objects, the second at odd ones.
    benchmark::DoNotOptimize(files->read_slot(paths[i & 1], object, slot, text, number));
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  files->close_discard(paths[0]);
  files->close_discard(paths[1]);
}
BENCHMARK(BM_SlotReadTwoFiles);

// A file of 1,000 objects of 1,000 slots; the run writes 10 slots in every
// object (so every object is read from the file), half of them new.
void BM_OpenWriteKeepMillionSlots(benchmark::State& state) {
  std::string dir = scratch_dir();
  std::string source = dir + "/million", path = dir + "/run";
  Names names(1000, 1000);
  {
    auto files = kivra::make_sqlite_object_files();
    fill(*files, source, names);
    files->close_keep(source);
  }
  for (auto _ : state) {
    // The previous iteration changed the file at path, so a fresh copy, left out of the timing,
    // gives each run the same start.
    state.PauseTiming();
    std::filesystem::copy_file(kivra::object_file_disk_path(source),
                               kivra::object_file_disk_path(path),
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    auto files = kivra::make_sqlite_object_files();
    if (files->open(path) != 0) state.SkipWithError(files->last_error().c_str());
    for (int w = 0; w < 10000; ++w) {
      const std::string& object = names.objects[static_cast<size_t>(w % 1000)];
      // Even w adds a slot, as "new 0" in STREAM-0; odd w replaces one, as w = 1001 does with slot
      // 1001 % 997 = 4 of STREAM-1. As 1000 is even, a given object gets only new slots or only
      // replacements.
      std::string slot =
          w % 2 ? names.slots[static_cast<size_t>(w % 997)] : "new " + std::to_string(w);
      files->write_slot(path, object, slot, 'f', "42.0", 42.0);
    }
    if (files->close_keep(path) != 0) state.SkipWithError(files->last_error().c_str());
  }
  std::filesystem::remove_all(dir);
}
// A fixed count stops the library from calling the function repeatedly to find one, which would
// rebuild the million slots each time.
BENCHMARK(BM_OpenWriteKeepMillionSlots)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
