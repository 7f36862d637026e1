// Former bugs of the load run, its end and the entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "host/faulty_object_files.h"
#include "run/run_load.h"
#include "run/entry.h"
#include "host/text_list.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;
using testing::TestRun;
namespace fs = std::filesystem;
using Slots = std::vector<std::pair<std::string, std::string>>;

class RunFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
    dir_.write("report.txt", "FLOWSHEET REPORT\nSTREAM S1\n");
    global_ = {{"ascii file", "report.txt"},
               {"output report", "run.log"},
               {"output object", "out"},
               {"input file type", "generic"}};
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  void write_file(const std::string& name, const std::map<std::string, Slots>& objects) {
    ObjectFiles& f = *t_.files;
    if (fs::exists(name + ".kvo")) fs::remove(name + ".kvo");
    ASSERT_EQ(f.create(name), 0);
    for (auto& [object, slots] : objects) {
      f.create_object(name, object);
      for (auto& [slot, value] : slots) f.write_slot(name, object, slot, 'c', value, 0);
    }
    ASSERT_EQ(f.close_keep(name), 0);
  }
  void write_spec(std::map<std::string, Slots> objects = {{"_s_all_", {}}}) {
    objects["_global_spec_"] = global_;
    write_file("spec", objects);
  }
  std::vector<std::string> objects_of(const std::string& file) {
    std::vector<std::string> names;
    EXPECT_EQ(t_.files->open_read(file), 0);
    t_.files->object_names(file, names);
    t_.files->close_discard(file);
    return names;
  }
  bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  TempDir dir_;
  TestRun t_;
  fs::path old_cwd_;
  Slots global_;
};

// The output object file named as the specification itself: the run would
// write into the specification and then close it discarding, losing its
// output while reporting a normal end. It is refused, and the specification
// is left as it was.
TEST_F(RunFailureTest, OutputThatIsTheSpecificationIsRefused) {
  global_[2].second = "spec";
  write_spec();
  std::string before = testing::read_file(dir_.file("spec.kvo"));
  t_.run.args = LoadArgs{};
  EXPECT_EQ(run_load(t_.run, "spec"), kRunFileError);
  auto& l = t_.status.lines;
  EXPECT_TRUE(std::find(l.begin(), l.end(), "write 100 4 Cannot open output object file") != l.end());
  EXPECT_EQ(testing::read_file(dir_.file("spec.kvo")), before);
}

// Preview mode with the selection file also the output object file: reading
// the preview list must not close the selection, which would drop the
// output's working copy.
TEST_F(RunFailureTest, PreviewSelectionThatIsTheOutputKeepsTheRunsWrites) {
  write_file("out", {{"_s_all_preview_", {}}});
  write_spec();
  t_.run.args = LoadArgs{"", "", "", "-p", "out"};
  ASSERT_EQ(run_load(t_.run, "spec"), kRunNormalEnd);
  auto names = objects_of("out");
  EXPECT_TRUE(has(names, "_parent_object_"));
}

// Every write reaches the disk only at the close with keep: when that close
// fails the run has lost its output and must not end "normally".
TEST_F(RunFailureTest, FailedCloseOfTheOutputIsNotReportedAsANormalEnd) {
  write_spec();
  FaultyObjectFiles faulty(*t_.files);
  faulty.fail_close_keep_at = 1;  // the output file: the specification is closed discarding
  t_.run.host.files = &faulty;
  t_.run.args = LoadArgs{};
  int status = run_load(t_.run, "spec");
  EXPECT_FALSE(fs::exists("out.kvo"));
  EXPECT_EQ(status, kRunFileError);
  EXPECT_NE(t_.run.final_message.find("Cannot write output object file"), std::string::npos);
}

// An existing output object file at a path longer than 255 characters: the
// matching failure is the open failure, not the create failure.
TEST_F(RunFailureTest, OverlongPathOfAnExistingOutputGivesTheOpenFailure) {
  std::string dir = std::string(120, 'd') + "/" + std::string(120, 'e');
  fs::create_directories(dir);
  std::string out = dir + "/output-objects";  // 256 characters
  ASSERT_GT(out.size(), 255u);
  write_file(out, {{"earlier", {}}});
  global_[2].second = out;
  write_spec();
  t_.run.args = LoadArgs{};
  EXPECT_EQ(run_load(t_.run, "spec"), kRunFileError);
  auto& l = t_.status.lines;
  EXPECT_TRUE(std::find(l.begin(), l.end(), "write 100 4 Cannot open output object file") != l.end())
      << "got: " << (l.size() > 3 ? l[l.size() - 5] : "");
}

}  // namespace
}  // namespace kivra

namespace kivra {
namespace {

// A copy that fails over an older destination is not reported as done,
// though the older destination still opens.
class FailingCopy : public FaultyObjectFiles {
 public:
  using FaultyObjectFiles::FaultyObjectFiles;
  int copy_file(std::string_view, std::string_view) override { return 1; }
};

TEST(CopyData, FailedCopyOverAnOlderDestinationIsNotReportedAsDone) {
  TempDir dir;
  TestRun t;
  std::string src = dir.file("src"), dst = dir.file("dst");
  ASSERT_EQ(t.files->create(src), 0);
  t.files->write_slot(src, "new", "slot", 'c', "new", 0);
  ASSERT_EQ(t.files->close_keep(src), 0);
  ASSERT_EQ(t.files->create(dst), 0);
  t.files->write_slot(dst, "old", "slot", 'c', "old", 0);
  ASSERT_EQ(t.files->close_keep(dst), 0);
  FailingCopy failing(*t.files);
  EXPECT_EQ(copy_data(failing, t.util, src.c_str(), dst.c_str()), 0);
}

// A text list holding only newlines yields no item (the search loop then
// ends at once).
TEST(TextList, OnlyNewlinesYieldNoItem) {
  std::string list = "\n\n", item;
  EXPECT_EQ(take_first_item(list, item), kTextListEmpty) << "item \"" << item << "\"";
}

}  // namespace
}  // namespace kivra


namespace kivra {
namespace {

// An allocation failure inside the run (here: while the global specification
// is read, after the report, output report and output file are open) ends
// the run with "Not enough memory" through end_run.
class ThrowingRead : public FaultyObjectFiles {
 public:
  using FaultyObjectFiles::FaultyObjectFiles;
  int read_slot(std::string_view file, std::string_view object, std::string_view slot,
                std::string& text, double& number) override {
    if (slot == "input file type") throw std::bad_alloc();
    return FaultyObjectFiles::read_slot(file, object, slot, text, number);
  }
};

TEST_F(RunFailureTest, AllocationFailureEndsTheRunWithNotEnoughMemory) {
  write_spec();
  ThrowingRead throwing(*t_.files);
  t_.run.host.files = &throwing;
  t_.run.args = LoadArgs{};
  int status = 0;
  EXPECT_NO_THROW(status = run_load(t_.run, "spec"));
  EXPECT_EQ(status, kRunNoMemory);
  auto& l = t_.status.lines;
  EXPECT_TRUE(std::find(l.begin(), l.end(), "write 100 4 Not enough memory") != l.end());
  EXPECT_TRUE(!l.empty() && l.back() == "close");
}

}  // namespace
}  // namespace kivra
