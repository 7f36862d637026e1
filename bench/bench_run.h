// What the load benchmarks share: a scratch directory removed at exit, a
// load run over the SQLite object files with quiet host services, and a
// slot write of a text.
#ifndef KIVRA_BENCH_BENCH_RUN_H_
#define KIVRA_BENCH_BENCH_RUN_H_

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "host/object_file.h"
#include "run/load_run.h"
#include "spec/search_object.h"
#include "testing/quiet.h"

namespace kivra {

// A directory named `prefix` and the process id in the temporary directory.
struct ScratchDir {
  explicit ScratchDir(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

struct BenchRun {
  explicit BenchRun(const ObjectFileOptions& options) : files(make_sqlite_object_files(options)) {
    run.host = Host{files.get(), &status, &util, &registry};
  }
  // Opens `spec`, a new output file `out` and the report, and reads the
  // search object `search` as the run driver does before a search.
  void start_search(const std::string& spec, const std::string& out, const std::string& report,
                    const char* search) {
    std::filesystem::remove(object_file_disk_path(out));
    files->open(spec);
    files->create(out);
    run.spec_path = spec;
    run.output_path = out;
    run.report_file.open(report);
    run.item_list.emplace();
    run.units_list.emplace();
    read_search_object(run, search);
    run.item_list_saved = run.item_list;
  }
  std::unique_ptr<ObjectFiles> files;
  QuietStatus status;
  QuietUtility util;
  FixedVersionRegistry registry{"bench"};
  LoadRun run;
};

inline void write_slot(ObjectFiles& f, const std::string& file, const char* object,
                       const char* slot, const std::string& value) {
  f.write_slot(file, object, slot, kStoreReplace, value, 0);
}

}  // namespace kivra

#endif  // KIVRA_BENCH_BENCH_RUN_H_
