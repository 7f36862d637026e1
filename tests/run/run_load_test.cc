#include "run/run_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "spec/global_spec.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;
using testing::TestRun;
namespace fs = std::filesystem;

using Slots = std::vector<std::pair<std::string, std::string>>;

class RunLoadTest : public ::testing::Test {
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

  // Writes the specification file "spec" with _global_spec_ and extra objects.
  void write_spec(const std::map<std::string, Slots>& objects = {{"_s_all_", {}}}) {
    ObjectFiles& f = *t_.files;
    if (fs::exists("spec.kvo")) fs::remove("spec.kvo");
    ASSERT_EQ(f.create("spec"), 0);
    for (auto& [slot, value] : global_) f.write_slot("spec", "_global_spec_", slot, 'c', value, 0);
    for (auto& [object, slots] : objects) {
      f.create_object("spec", object);
      for (auto& [slot, value] : slots) f.write_slot("spec", object, slot, 'c', value, 0);
    }
    ASSERT_EQ(f.close_keep("spec"), 0);
  }

  int load(std::string_view switches = "") {
    t_.run.args = LoadArgs{};
    t_.run.args.switches = switches;
    return run_load(t_.run, "spec");
  }

  std::vector<std::string> objects_of(const std::string& file) {
    std::vector<std::string> names;
    EXPECT_EQ(t_.files->open_read(file), 0);
    t_.files->object_names(file, names);
    t_.files->close_discard(file);
    return names;
  }

  bool has_line(const std::string& line) {
    auto& l = t_.status.lines;
    return std::find(l.begin(), l.end(), line) != l.end();
  }

  TempDir dir_;
  TestRun t_;
  fs::path old_cwd_;
  Slots global_;
};

TEST_F(RunLoadTest, EmptySearchListEndsNormallyWithTheFixedObjects) {
  write_spec();
  EXPECT_EQ(load(), kRunNormalEnd);
  EXPECT_TRUE(has_line("write 5 3 No search is specified"));
  EXPECT_TRUE(has_line("write 95 3 Completed loading data"));
  std::vector<std::string> want = {"TEV Information", "_parent_object_", "_other_object_",
                                   "_substitute_parent_object_", "_units_object_"};
  EXPECT_EQ(objects_of("out"), want);
  ASSERT_EQ(t_.files->open_read("out"), 0);
  std::string version;
  double n = 0;
  t_.files->read_slot("out", "TEV Information", "version", version, n);
  EXPECT_EQ(version, "test-1.0");
  t_.files->close_discard("out");
}

TEST_F(RunLoadTest, NormalEndClosesInOrder) {
  write_spec();
  ASSERT_EQ(load(), kRunNormalEnd);
  auto& l = t_.status.lines;
  auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
  EXPECT_EQ(l.front(), "init Load Simulator Data RDM_TEV RDM_REPORT");
  EXPECT_LT(at("write 95 3 Completed loading data"), at("write 95 3 Closing Simulation file"));
  EXPECT_LT(at("write 95 3 Closing Simulation file"), at("write 96 3 Closing temporary files"));
  EXPECT_LT(at("write 96 3 Closing temporary files"), at("write 100 3 Closing application"));
  EXPECT_EQ(l.back(), "close");
  EXPECT_FALSE(has_line("write 98 3 Cancelling operation..."));
}

TEST_F(RunLoadTest, EmptyVersionWritesNoVersionObject) {
  t_.registry.version = "";
  write_spec();
  ASSERT_EQ(load(), kRunNormalEnd);
  auto names = objects_of("out");
  EXPECT_EQ(std::count(names.begin(), names.end(), "TEV Information"), 0);
}

struct FailureCase {
  const char* what;
  Slots global_changes;
  int status;
  const char* message;
};

TEST_F(RunLoadTest, GlobalSpecificationFailures) {
  FailureCase cases[] = {
      {"missing report", {{"ascii file", "nope.txt"}}, kRunFileError, "Cannot open ascii file: nope.txt"},
      {"empty report slot", {{"ascii file", ""}}, kRunFileError, "Cannot open ascii file: "},
      {"report path too long", {{"ascii file", std::string(256, 'r')}}, kRunFileError,
       nullptr},
      {"output report in a missing folder", {{"output report", "no/such/dir/run.log"}},
       kRunReportError, "Cannot create output report file: no/such/dir/run.log"},
      {"output object in a missing folder", {{"output object", "no/such/dir/out"}}, kRunFileError,
       "Cannot create output object file"},
      {"empty output object", {{"output object", ""}}, kRunFileError,
       "Cannot create output object file"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Slots saved = global_;
    for (auto& [slot, value] : c.global_changes) {
      for (auto& g : global_) {
        if (g.first == slot) g.second = value;
      }
    }
    write_spec();
    t_.status.lines.clear();
    EXPECT_EQ(load(), c.status);
    if (c.message) {
      EXPECT_TRUE(has_line(std::string("write 100 4 ") + c.message));
    }
    EXPECT_TRUE(has_line("write 98 3 Cancelling operation..."));
    EXPECT_EQ(t_.status.lines.back(), "close");
    EXPECT_FALSE(fs::exists("out.kvo"));
    global_ = saved;
  }
}

TEST_F(RunLoadTest, CorruptOutputObjectFileIsRefusedAndLeftAsItWas) {
  write_spec();
  std::string junk = "this is not an object file\n";
  dir_.write("out.kvo", junk);
  EXPECT_EQ(load(), kRunFileError);
  EXPECT_TRUE(has_line("write 100 4 Cannot open output object file"));
  EXPECT_EQ(testing::read_file(dir_.file("out.kvo")), junk);
}

TEST_F(RunLoadTest, SpecificationFailures) {
  t_.run.args = LoadArgs{};
  EXPECT_EQ(run_load(t_.run, ""), kRunFileError);
  EXPECT_TRUE(has_line("write 100 4 No input file in the command line"));
  t_.status.lines.clear();
  EXPECT_EQ(run_load(t_.run, "missing"), kRunFileError);
  EXPECT_TRUE(has_line("write 100 4 Cannot open the input file"));
  EXPECT_EQ(t_.status.lines.back(), "close");
}

TEST_F(RunLoadTest, OverridesWinOverTheSlotsWhenNotEmpty) {
  dir_.write("other.txt", "ANOTHER REPORT\n");
  write_spec();
  t_.run.args = LoadArgs{"", "other.txt", "other-out", "", ""};
  ASSERT_EQ(run_load(t_.run, "spec"), kRunNormalEnd);
  EXPECT_EQ(t_.run.report_path, "other.txt");
  EXPECT_TRUE(fs::exists("other-out.kvo"));
  EXPECT_FALSE(fs::exists("out.kvo"));
}

TEST_F(RunLoadTest, ExistingOutputKeepsItsObjects) {
  ASSERT_EQ(t_.files->create("out"), 0);
  t_.files->write_slot("out", "earlier", "slot", 'c', "kept", 0);
  ASSERT_EQ(t_.files->close_keep("out"), 0);
  write_spec();
  ASSERT_EQ(load(), kRunNormalEnd);
  auto names = objects_of("out");
  EXPECT_EQ(names.front(), "earlier");
  EXPECT_EQ(std::count(names.begin(), names.end(), "_parent_object_"), 1);
}

TEST_F(RunLoadTest, SearchListObjectThatCannotBeRead) {
  write_spec();
  EXPECT_EQ(load("mylist"), kRunSearchListError);
  EXPECT_TRUE(has_line("write 100 4 Search items error: mylist"));
}

TEST_F(RunLoadTest, PreviewWithoutPreviewListFallsBackToEverySearch) {
  write_spec({{"_s_all_", {}}});
  ASSERT_EQ(t_.files->create("sel"), 0);
  ASSERT_EQ(t_.files->close_keep("sel"), 0);
  t_.run.args = LoadArgs{"", "", "", "-p", "sel"};
  EXPECT_EQ(run_load(t_.run, "spec"), kRunNormalEnd);
  EXPECT_EQ(t_.run.search_list_object, "_s_all_");
}

TEST_F(RunLoadTest, StopBeforeTheFirstSearchCancelsAndLeavesNoNewFile) {
  write_spec({{"_s_all_", {{"one", "search1"}}}, {"search1", {{"search flag", "first"}}}});
  t_.status.stop_on_poll = 1;
  EXPECT_EQ(load(), kRunStopPressed);
  EXPECT_TRUE(has_line("write 98 3 Cancelling operation..."));
  EXPECT_FALSE(fs::exists("out.kvo"));
}

TEST_F(RunLoadTest, CancelledRunLeavesAnExistingOutputAsItWas) {
  ASSERT_EQ(t_.files->create("out"), 0);
  t_.files->write_slot("out", "earlier", "slot", 'c', "kept", 0);
  ASSERT_EQ(t_.files->close_keep("out"), 0);
  std::string before = testing::read_file(dir_.file("out.kvo"));
  write_spec({{"_s_all_", {{"one", "search1"}}}, {"search1", {{"search flag", "first"}}}});
  t_.status.stop_on_poll = 1;
  EXPECT_EQ(load(), kRunStopPressed);
  EXPECT_EQ(testing::read_file(dir_.file("out.kvo")), before);
}

TEST_F(RunLoadTest, RunThatFailsEarlyDoesNotTouchThePreviousRunsOutput) {
  write_spec();
  ASSERT_EQ(load(), kRunNormalEnd);
  std::string before = testing::read_file(dir_.file("out.kvo"));
  // The second run cannot open its report, so it never reaches an output file.
  global_[0].second = "missing.txt";
  write_spec();
  EXPECT_EQ(load(), kRunFileError);
  EXPECT_TRUE(t_.run.output_path.empty());
  EXPECT_EQ(testing::read_file(dir_.file("out.kvo")), before);
}

TEST_F(RunLoadTest, ProgressStepIsNinetyOverTheSearchCount) {
  Slots list;
  std::map<std::string, Slots> objects;
  for (int i = 1; i <= 5; ++i) {
    std::string s = "s" + std::to_string(i);
    list.push_back({"label" + std::to_string(i), s});
    objects[s] = {{"search flag", "first"}, {"ITEM MODEL", "M" + std::to_string(i)}};
  }
  objects["_s_all_"] = list;
  write_spec(objects);
  ASSERT_EQ(load(), kRunNormalEnd);
  EXPECT_DOUBLE_EQ(t_.run.progress_step, 18.0);
  EXPECT_TRUE(has_line("write 5 3 Loading data relating to M1 models"));
  EXPECT_TRUE(has_line("write 23 3 Loading data relating to M2 models"));
}

TEST(PageBreaks, CodesAreReadAsIntegersUpToTen) {
  struct Case {
    const char* list;
    std::vector<int> want;  // the codes up to and including the end mark
  } cases[] = {
      {"12\n49", {12, 49, kPageBreakEnd}},
      {"abc", {0, kPageBreakEnd}},
      {"", {kPageBreakEnd}},
      {" 12x\n-3", {12, -3, kPageBreakEnd}},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    std::array<int, 11> codes{};
    parse_page_breaks(c.list, codes);
    std::vector<int> got(codes.begin(), codes.begin() + static_cast<long>(c.want.size()));
    EXPECT_EQ(got, c.want) << c.list;
  }
}

class LogTest : public ::testing::Test {
 protected:
  std::string logged(const std::function<void(LoadRun&)>& write) {
    std::string path = dir_.file("log.txt");
    t_.run.log_file = std::fopen(path.c_str(), "wb");
    write(t_.run);
    std::fclose(t_.run.log_file);
    t_.run.log_file = nullptr;
    return testing::read_file(path);
  }
  TempDir dir_;
  TestRun t_;
};

TEST_F(LogTest, EntryFormats) {
  EXPECT_EQ(logged([](LoadRun& r) { log_af_error(r, "Unable to rewind the file", ""); }),
            "AF_Error: Unable to rewind the file\n");
  EXPECT_EQ(logged([](LoadRun& r) { log_issue(r, "search1", "Invalid Search_flag:", "al", 1); }),
            "\nERROR:   search1, Invalid Search_flag:, al");
  EXPECT_EQ(logged([](LoadRun& r) { log_issue(r, "", "", "", 0); }), "\nWARNING: , , ");
}

TEST_F(LogTest, NothingIsWrittenWithoutAnOutputReport) {
  t_.run.log_file = nullptr;
  EXPECT_EQ(log_af_error(t_.run, "x", "y"), 1);
  log_issue(t_.run, "a", "b", "c", 1);
}

TEST(EndRun, WithNothingAllocatedStillClosesTheWindow) {
  TestRun t;
  EXPECT_EQ(end_run(t.run, 1), kRunCancelled);
  EXPECT_EQ(t.status.lines.back(), "close");
  TestRun u;
  EXPECT_EQ(end_run(u.run, 0), kRunNormalEnd);
  EXPECT_EQ(u.status.lines.back(), "close");
}

}  // namespace
}  // namespace kivra
