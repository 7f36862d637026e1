/*
 * Turns status window calls into text lines a test can compare, and supplies scratch directories,
 * whole-file reads and slot listings. TestRun builds the object files and points a run at them and
 * at its own fakes, so a test reads back from the same TestRun what the run reported.
 */
#include "support/fakes.h"

#include "host/text_list.h"

#include <unistd.h>
#include <fstream>
#include <random>
#include <sstream>

namespace kivra::testing {

// Both ids are recorded even when empty, so title T alone gives "init T" followed by two spaces.
void RecordingStatus::init(std::string_view title, std::string_view id1, std::string_view id2) {
  lines.push_back("init " + std::string(title) + " " + std::string(id1) + " " + std::string(id2));
}
void RecordingStatus::write(int percent, int line, std::string_view text) {
  lines.push_back("write " + std::to_string(percent) + " " + std::to_string(line) + " " +
                  std::string(text));
}
void RecordingStatus::activate_stop_button(int flag) {
  lines.push_back("stop-button " + std::to_string(flag));
}
int RecordingStatus::is_stop_pressed() {
  ++polls;
  // Stays pressed once reached: with stop_on_poll 3, polls 1 and 2 give 0, and later ones give 1.
  return stop_on_poll > 0 && polls >= stop_on_poll;
}
void RecordingStatus::close() { lines.push_back("close"); }

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("kivra-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    // False means the name is already taken, so another number is drawn; other failures throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}
TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}
std::string TempDir::write(std::string_view name, std::string_view text) const {
  std::string p = file(name);
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return p;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::pair<std::string, std::string>> slots_of(ObjectFiles& files, std::string_view file,
                                                          std::string_view object) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string names, name, value;
  double n = 0;
  files.slot_names(file, object, names);
  while (take_first_item(names, name) == 0) {
    files.read_slot(file, object, name, value, n);
    out.emplace_back(name, value);
  }
  return out;
}

TestRun::TestRun() : files(make_sqlite_object_files(ObjectFileOptions{.sync = false})) {
  // The run borrows these pointers, so the TestRun must outlive their use and stay in place.
  run.host.files = files.get();
  run.host.status = &status;
  run.host.util = &util;
  run.host.registry = &registry;
}

}  // namespace kivra::testing
