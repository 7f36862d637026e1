// A fixture for tests of whole loads: it writes a mapping specification and a
// report into a scratch directory (made the working directory), runs the
// load and reads the output object file back.
#ifndef KIVRA_TESTS_SUPPORT_LOAD_FIXTURE_H_
#define KIVRA_TESTS_SUPPORT_LOAD_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/run_load.h"
#include "support/fakes.h"

namespace kivra::testing {

using Slots = std::vector<std::pair<std::string, std::string>>;
using Objects = std::map<std::string, Slots>;

// Overrides or adds the slots of `extra` in `base`.
inline void set_slots(Slots& base, const Slots& extra) {
  for (const auto& slot : extra) {
    auto it = std::find_if(base.begin(), base.end(),
                           [&](const auto& p) { return p.first == slot.first; });
    if (it != base.end()) {
      it->second = slot.second;
    } else {
      base.push_back(slot);
    }
  }
}

class LoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  void write_report(std::string_view text) { dir_.write("report.txt", text); }

  // Writes the specification "spec": a "_global_spec_" naming report.txt,
  // run.log and the output "out", then `objects`. The next load starts with
  // no output file.
  void write_spec(const Objects& objects, const Slots& global_extra = {}) {
    ObjectFiles& f = *t_.files;
    std::filesystem::remove("spec.kvo");
    std::filesystem::remove("out.kvo");
    ASSERT_EQ(f.create("spec"), 0);
    Slots global = {{"ascii file", "report.txt"},
                    {"output report", "run.log"},
                    {"output object", "out"},
                    {"input file type", "generic"}};
    global.insert(global.end(), global_extra.begin(), global_extra.end());
    for (auto& [slot, value] : global) f.write_slot("spec", "_global_spec_", slot, 'c', value, 0);
    for (auto& [object, slots] : objects) {
      f.create_object("spec", object);
      for (auto& [slot, value] : slots) f.write_slot("spec", object, slot, 'c', value, 0);
    }
    ASSERT_EQ(f.close_keep("spec"), 0);
  }

  int load() {
    t_.run.args = LoadArgs{};
    return run_load(t_.run, "spec");
  }

  // The slots of an object of the output file, in slot order.
  Slots slots_of(std::string_view object) {
    Slots out;
    EXPECT_EQ(t_.files->open_read("out"), 0);
    std::string names, name, text;
    double number = 0;
    t_.files->slot_names("out", object, names);
    size_t start = 0;
    while (start < names.size()) {
      size_t nl = names.find('\n', start);
      name = names.substr(start, nl - start);
      t_.files->read_slot("out", object, name, text, number);
      out.emplace_back(name, text);
      start = nl == std::string::npos ? names.size() : nl + 1;
    }
    t_.files->close_discard("out");
    return out;
  }

  std::string slot(std::string_view object, std::string_view slot_name, double* number = nullptr) {
    EXPECT_EQ(t_.files->open_read("out"), 0);
    std::string text;
    double n = 0;
    t_.files->read_slot("out", object, slot_name, text, n);
    t_.files->close_discard("out");
    if (number != nullptr) *number = n;
    return text;
  }

  std::vector<std::string> objects() {
    std::vector<std::string> names;
    EXPECT_EQ(t_.files->open_read("out"), 0);
    t_.files->object_names("out", names);
    t_.files->close_discard("out");
    return names;
  }

  bool has_object(const std::string& name) {
    auto names = objects();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // The slot names of an object, one list.
  std::vector<std::string> members(std::string_view object) {
    std::vector<std::string> names;
    for (auto& [name, text] : slots_of(object)) names.push_back(name);
    return names;
  }

  std::string log() { return read_file(dir_.file("run.log")); }

  int status_count(const std::string& line) {
    auto& l = t_.status.lines;
    return static_cast<int>(std::count(l.begin(), l.end(), line));
  }

  TempDir dir_;
  TestRun t_;
  std::filesystem::path old_cwd_;
};

}  // namespace kivra::testing

#endif  // KIVRA_TESTS_SUPPORT_LOAD_FIXTURE_H_
