#include "run/run_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "host/text_list.h"
#include "run/entry.h"
#include "spec/global_spec.h"
#include "support/fakes.h"
#include "testing/faulty_object_files.h"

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

  // Writes the object file `name` holding `objects`.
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

  // Writes the specification file "spec" with _global_spec_ and extra objects.
  void write_spec(std::map<std::string, Slots> objects = {{"_s_all_", {}}}) {
    objects["_global_spec_"] = global_;
    write_file("spec", objects);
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

  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  bool has_line(const std::string& line) {
    auto& l = t_.status.lines;
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  // A line that begins with `prefix`: messages that end with a reason.
  bool has_line_starting(const std::string& prefix) {
    auto& l = t_.status.lines;
    return std::any_of(l.begin(), l.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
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
      {"missing report",
       {{"ascii file", "nope.txt"}},
       kRunFileError,
       "Cannot open ascii file: nope.txt"},
      {"empty report slot", {{"ascii file", ""}}, kRunFileError, "Cannot open ascii file: "},
      {"report path too long", {{"ascii file", std::string(256, 'r')}}, kRunFileError, nullptr},
      {"output report in a missing folder",
       {{"output report", "no/such/dir/run.log"}},
       kRunReportError,
       "Cannot create output report file: no/such/dir/run.log"},
      {"output object in a missing folder",
       {{"output object", "no/such/dir/out"}},
       kRunFileError,
       "Cannot create output object file"},
      {"empty output object",
       {{"output object", ""}},
       kRunFileError,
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
      EXPECT_TRUE(has_line_starting(std::string("write 100 4 ") + c.message));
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
  EXPECT_TRUE(
      has_line("write 100 4 Cannot open output object file: out.kvo: not a kivra object "
               "file (not an SQLite database)"));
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
  EXPECT_TRUE(has_line("write 0 4 Preview error, will run full search."));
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

// Former bugs.

// The output object file named as the specification itself: the run would
// write into the specification and then close it discarding, losing its
// output while reporting a normal end. It is refused, and the specification
// is left as it was.
TEST_F(RunLoadTest, OutputThatIsTheSpecificationIsRefused) {
  global_[2].second = "spec";
  write_spec();
  std::string before = testing::read_file(dir_.file("spec.kvo"));
  t_.run.args = LoadArgs{};
  EXPECT_EQ(run_load(t_.run, "spec"), kRunFileError);
  EXPECT_TRUE(
      has_line("write 100 4 Files of the run are one file: the specification spec.kvo and "
               "the output object file spec.kvo"));
  EXPECT_EQ(testing::read_file(dir_.file("spec.kvo")), before);
}

// Preview mode with the selection file also the output object file: reading
// the preview list must not close the selection, which would drop the
// output's working copy.
TEST_F(RunLoadTest, PreviewSelectionThatIsTheOutputKeepsTheRunsWrites) {
  write_file("out", {{"_s_all_preview_", {}}});
  write_spec();
  t_.run.args = LoadArgs{"", "", "", "-p", "out"};
  ASSERT_EQ(run_load(t_.run, "spec"), kRunNormalEnd);
  auto names = objects_of("out");
  EXPECT_TRUE(has(names, "_parent_object_"));
}

// Every write reaches the disk only at the close with keep: when that close
// fails the run has lost its output and must not end "normally".
TEST_F(RunLoadTest, FailedCloseOfTheOutputIsNotReportedAsANormalEnd) {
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
TEST_F(RunLoadTest, OverlongPathOfAnExistingOutputGivesTheOpenFailure) {
  std::string dir = std::string(120, 'd') + "/" + std::string(120, 'e');
  fs::create_directories(dir);
  std::string out = dir + "/output-objects";  // 256 characters
  ASSERT_GT(out.size(), 255u);
  write_file(out, {{"earlier", {}}});
  global_[2].second = out;
  write_spec();
  t_.run.args = LoadArgs{};
  EXPECT_EQ(run_load(t_.run, "spec"), kRunFileError);
  EXPECT_TRUE(has_line_starting("write 100 4 Cannot open output object file: "));
}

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

TEST_F(RunLoadTest, AllocationFailureEndsTheRunWithNotEnoughMemory) {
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

// A search that scans a large report without a match (a report of any
// size, one endless line) saw Stop only at its end: the report reader asks
// for it once a MB read.
TEST_F(RunLoadTest, StopIsSeenWithinTheScanOfALargeReport) {
  std::string report;
  while (report.size() < (size_t{8} << 20)) report += "A LINE THAT NO SEARCH LOOKS FOR\n";
  dir_.write("report.txt", report);
  write_spec({{"_s_all_", {{"only", "never"}}},
              {"never", {{"search flag", "all"}, {"start pattern1", "\"NOT IN THE REPORT\""}}}});
  // Stop is pressed once the scan is under way; where the report stood then.
  struct StopDuringTheScan : testing::RecordingStatus {
    const ReportFile* report = nullptr;
    int64_t seen_at = -1;
    int is_stop_pressed() override {
      const bool scanning = report->tell() > 0;
      if (scanning && seen_at < 0) seen_at = report->tell();
      return scanning ? 1 : 0;
    }
  } status;
  status.report = &t_.run.report_file;
  t_.run.host.status = &status;
  EXPECT_EQ(load(), kRunStopPressed);
  EXPECT_GT(status.seen_at, 0);
  EXPECT_LT(status.seen_at, int64_t{2} << 20);
  EXPECT_FALSE(fs::exists("out.kvo"));
}

// A report that is not a regular file was read as one: /dev/null as an empty
// report, /dev/zero or a pipe without end.
TEST_F(RunLoadTest, ReportThatIsNotARegularFileIsRefused) {
  global_[0].second = "/dev/null";
  write_spec();
  EXPECT_EQ(load(), kRunFileError);
  EXPECT_TRUE(has_line("write 100 4 Cannot open ascii file: /dev/null: not a regular file"));
}

// A line of more than 1023 characters is read in pieces: a value across the
// cut was cut without a word. One warning a run names its line.
TEST_F(RunLoadTest, LineLongerThanAPieceIsWarnedOnceARunWithItsNumber) {
  dir_.write("report.txt", "STREAM S1\nSTREAM S2\n" + std::string(1023, 'x') + "\n" +
                               std::string(2000, 'y') + "\n" + std::string(3000, 'z') + "\n");
  Slots search = {{"search flag", "all"}, {"start pattern1", "\"NOT IN THE REPORT\""}};
  write_spec(
      {{"_s_all_", {{"one", "first"}, {"two", "second"}}}, {"first", search}, {"second", search}});
  ASSERT_EQ(load(), kRunNormalEnd);
  EXPECT_EQ(testing::read_file(dir_.file("run.log")),
            "\nWARNING: first, Line longer than 1023 characters read in pieces of 1023, line 4 of "
            "report.txt");
}

// A search list entry naming a missing search object ran a search of empty
// patterns, which match every line: an "Invalid Search_flag:" entry for each
// line of the report. It is one error entry now, and the search is skipped.
TEST_F(RunLoadTest, SearchObjectThatDoesNotExistIsOneErrorAndSkipped) {
  std::string report;
  for (int i = 0; i < 1000; ++i) report += "STREAM S" + std::to_string(i) + "\n";
  dir_.write("report.txt", report);
  write_spec({{"_s_all_", {{"missing", "nope"}}}});
  ASSERT_EQ(load(), kRunNormalEnd);
  const std::string log = testing::read_file(dir_.file("run.log"));
  EXPECT_TRUE(log == "\nERROR:   nope, search object \"nope\" not found, search list entry missing")
      << log.size() << " bytes: " << log.substr(0, 200);
}

TEST_F(RunLoadTest, StoppedReplacingRunLeavesTheOldOutputAsItWas) {
  write_file("out", {{"earlier", {{"v", "1"}}}});
  const std::string before = testing::read_file(dir_.file("out.kvo"));
  write_spec({{"_s_all_", {{"one", "s"}}}, {"s", {{"search flag", "all"}}}});
  t_.run.replace_output = true;
  t_.status.stop_on_poll = 1;
  EXPECT_EQ(load(), kRunStopPressed);
  EXPECT_EQ(testing::read_file(dir_.file("out.kvo")), before);
  // Not stopped, the run's output replaces the old file.
  t_.status.stop_on_poll = 0;
  ASSERT_EQ(load(), kRunNormalEnd);
  auto names = objects_of("out");
  EXPECT_FALSE(has(names, "earlier"));
  EXPECT_TRUE(has(names, "_parent_object_"));
  t_.run.replace_output = false;
}

}  // namespace
}  // namespace kivra
