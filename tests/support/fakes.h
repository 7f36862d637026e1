// Fakes of the host services and a fixture that sets up a run over them.
#ifndef KIVRA_TESTS_SUPPORT_FAKES_H_
#define KIVRA_TESTS_SUPPORT_FAKES_H_

#include <filesystem>
#include <string>
#include <vector>

#include "host/object_file.h"
#include "host/status.h"
#include "run/load_run.h"

namespace kivra::testing {

// A status window that records every call as a line of text:
// "init TITLE", "write PERCENT LINE TEXT", "stop-button FLAG", "close".
// is_stop_pressed() turns true on the poll numbered stop_on_poll (from 1).
class RecordingStatus : public StatusWindow {
 public:
  void init(std::string_view title, std::string_view id1, std::string_view id2) override;
  void write(int percent, int line, std::string_view text) override;
  void activate_stop_button(int flag) override;
  int is_stop_pressed() override;
  void close() override;

  std::vector<std::string> lines;
  int polls = 0;
  int stop_on_poll = 0;  // 0: never
};

class RecordingUtility : public HostUtility {
 public:
  void process_events() override { ++events; }
  void message(std::string_view text) override { messages.emplace_back(text); }
  void wait_cursor(int state) override { cursor.push_back(state); }
  void pause(long) override {}

  int events = 0;
  std::vector<std::string> messages;
  std::vector<int> cursor;
};

class FixedRegistry : public Registry {
 public:
  std::string current_version() override { return version; }
  std::string product_name() override { return product; }
  std::string install_dir() override { return dir; }
  std::string version = "test-1.0", product, dir;
};

// A scratch directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }
  // Writes `text` into the file `name` and returns its path.
  std::string write(std::string_view name, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::string& path);

// The slots of an object of an open file, as (name, text) in slot order.
std::vector<std::pair<std::string, std::string>> slots_of(ObjectFiles& files, std::string_view file,
                                                          std::string_view object);

// A run over the SQLite object files and recording fakes.
struct TestRun {
  TestRun();
  std::unique_ptr<ObjectFiles> files;
  RecordingStatus status;
  RecordingUtility util;
  FixedRegistry registry;
  LoadRun run;
};

}  // namespace kivra::testing

#endif  // KIVRA_TESTS_SUPPORT_FAKES_H_
