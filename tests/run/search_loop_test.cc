#include "run/search_loop.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/interchange.h"
#include "run/run_load.h"
#include "support/fakes.h"
#include "support/load_fixture.h"
#include "table/table_start.h"

namespace kivra {
namespace {

using testing::LoadFixture;
using testing::Objects;
using testing::Slots;
using testing::TempDir;
using testing::TestRun;
using Values = std::map<std::string, std::string>;  // item name -> its "v" slot

// Patterns used throughout: blocks open with "BLOCK name", values are "VAL n".
const char* kBlockStart = "\"BLOCK\"\nMS\n#NAME[ETN]\nMS";
const char* kValPattern = "MS\n\"VAL\"\nMS\n#V[N]";

class SearchLoopTest : public LoadFixture {
 protected:
  // One search "search" over items "val" (and `items`), naming each item
  // after #NAME and mapping #V into its slot "v".
  Objects spec(Slots search, const Objects& more = {}) {
    Slots base = {{"search flag", "all"},   {"start pattern1", kBlockStart},
                  {"object name", "_NAME"}, {"parent", "skip"},
                  {"search object", "val"}, {"slots object", "slots"},
                  {"ITEM MODEL", "M"},      {"variable object", "_object_in_memory_"}};
    testing::set_slots(base, search);
    Objects objects = {{"_s_all_", {{"s", "search"}}},
                       {"search", base},
                       {"val", {{"search pattern", kValPattern}}},
                       {"slots", {{"v", "#V"}}}};
    for (auto& [name, slots] : more) objects[name] = slots;
    return objects;
  }

  // The "v" slot of every item object that the load wrote.
  Values values() {
    Values out;
    for (const std::string& name : objects()) {
      if (name.empty() || name[0] == '_' || name == "TEV Information") continue;
      out[name] = slot(name, "v");
    }
    return out;
  }

  int saves() { return lines_ending("4 Saving data"); }
  int lines_ending(const std::string& tail) {
    int n = 0;
    for (auto& line : t_.status.lines)
      if (line.size() >= tail.size() &&
          line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        ++n;
    return n;
  }

  Values run_case(const std::string& report, const Slots& search, const Objects& more = {}) {
    write_report(report);
    write_spec(spec(search, more));
    EXPECT_EQ(load(), kRunNormalEnd);
    return values();
  }
};

const char* kThreeBlocks = "TITLE\nBLOCK B1\nVAL 1\nBLOCK B2\nVAL 2\nBLOCK B3\nVAL 3\n";

TEST_F(SearchLoopTest, FirstSavesOneBlockAndAllEveryBlock) {
  EXPECT_EQ(run_case(kThreeBlocks, {{"search flag", "first"}}), (Values{{"B1", "1"}}));
  EXPECT_EQ(saves(), 1);
  t_.status.lines.clear();
  EXPECT_EQ(run_case(kThreeBlocks, {}), (Values{{"B1", "1"}, {"B2", "2"}, {"B3", "3"}}));
  EXPECT_EQ(saves(), 3);
}

struct RestartCase {
  const char* what;
  const char* report;
  Slots search;
  Values want;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.what; }

class RestartTest : public SearchLoopTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, NextPassLooksFrom) {
  const RestartCase& c = GetParam();
  EXPECT_EQ(run_case(c.report, c.search), c.want);
}

const char* kOverlapping = "BLOCK B1\nBLOCK B2\nVAL 5\n";
const char* kInnerStart = "BLOCK B1\nVAL 1\nBLOCK B1X\nEND\nBLOCK B2\nVAL 2\nEND\n";
const char* kFarSecondStart = "BLOCK B1\nx\nx\nSUB\nBLOCK B2\nSUB\nVAL 3\n";

INSTANTIATE_TEST_SUITE_P(
    SearchLoop, RestartTest,
    ::testing::Values(
        // After the item data: the next block must start after the last value read.
        RestartCase{"after_item_data", kOverlapping, {}, {{"B1", "5"}}},
        RestartCase{"next_line_restart",
                    kOverlapping,
                    {{"restart type", "_next_line_restart_"}},
                    {{"B1", "5"}, {"B2", "5"}}},
        RestartCase{"inner_start_line_without_stop", kInnerStart, {}, {{"B1", "1"}, {"B1X", "2"}}},
        RestartCase{"after_the_stop_line",
                    kInnerStart,
                    {{"stop pattern1", "\"END\""}},
                    {{"B1", "1"}, {"B2", "2"}}},
        // "start pattern2" three lines on with a margin of 2: the block is
        // abandoned and the next one is looked for from the line after B1.
        RestartCase{"second_start_too_far",
                    kFarSecondStart,
                    {{"start pattern2", "\"SUB\""}, {"start12 margin", "2"}},
                    {{"B2", "3"}}},
        RestartCase{"second_start_within_margin",
                    kFarSecondStart,
                    {{"start pattern2", "\"SUB\""}, {"start12 margin", "3"}},
                    {{"B1", "3"}}},
        RestartCase{"second_start_out_of_range",
                    "BLOCK B1\nRANGE\nSUB\nBLOCK B2\nSUB\nVAL 4\n",
                    {{"start pattern2", "\"SUB\""}, {"range pattern", "\"RANGE\""}},
                    {{"B2", "4"}}},
        RestartCase{"second_start_missing_ends_the_search",
                    "BLOCK B1\nVAL 1\n",
                    {{"start pattern2", "\"SUB\""}},
                    {}},
        RestartCase{"skip_start1",
                    "BLOCK B1 OLD\nVAL 1\nBLOCK B2\nVAL 2\n",
                    {{"search flag", "first"}, {"skip start1", "\"BLOCK\"\nMS\n\"B1\""}},
                    {{"B2", "2"}}},
        RestartCase{"skip_start2",
                    "BLOCK B1\nSUB OLD\nVAL 1\nSUB\nVAL 2\n",
                    {{"start pattern2", "\"SUB\""}, {"skip start2", "\"SUB OLD\""}},
                    {{"B1", "2"}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SearchLoopTest, InvalidSearchFlagIsReportedOncePerBlockAndSavesNothing) {
  EXPECT_EQ(run_case(kThreeBlocks, {{"search flag", "al"}}), Values{});
  std::string entry = "\nERROR:   search, Invalid Search_flag:, al";
  EXPECT_EQ(log(), entry + entry + entry);
  EXPECT_EQ(saves(), 0);
}

TEST_F(SearchLoopTest, TableSearchPassRunsTheTabularSearchOnce) {
  run_case(kThreeBlocks, {{"search flag", "table"}, {"column delimiter", "\"  \""}});
  EXPECT_EQ(lines_ending("4 Starting tabular data search"), 1);
  EXPECT_EQ(lines_ending("4 Initiating tabular data search"), 1);
}

// Former fault: the "stop pattern1" scan after an item save stored the
// captures of its line into the in-memory lists that the save had deleted.
TEST_F(SearchLoopTest, StopLineCapturesAfterTheSaveGoNowhere) {
  Values got = run_case(kInnerStart, {{"stop pattern1", "\"END\"\nMS\n#V[N,MS]"}});
  EXPECT_EQ(got, (Values{{"B1", "1"}, {"B2", "2"}}));
}

const char* kUnits =
    "UNIT U1\n  CASE C1\n    VAL 1\n  CASE C2\n    VAL 2\n  CASE C3\n    VAL 3\nEND UNIT\n"
    "UNIT U2\n  CASE C1\n    VAL 4\nEND UNIT\n";

struct InstanceCase {
  const char* what;
  Slots search;  // over the search of EveryInstanceIsSaved; later slots win
  Values want;
  const char* report = kUnits;
};

void PrintTo(const InstanceCase& c, std::ostream* os) { *os << c.what; }

class InstanceTest : public SearchLoopTest, public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(InstanceTest, EveryInstanceIsSaved) {
  Slots search = {{"start pattern1", "\"UNIT\"\nMS\n#UNIT[ETN]\nMS"},
                  {"special type", "instance"},
                  {"start first instance", "MS\n\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                  {"start next instance", "MS\n\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                  {"stop all instances", "\"END UNIT\""},
                  {"object name", "_UNIT\n\"-\"\n_CASE"}};
  for (auto& s : GetParam().search) search.push_back(s);
  EXPECT_EQ(run_case(GetParam().report, search), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    SearchLoop, InstanceTest,
    ::testing::Values(
        InstanceCase{"all_with_saved_variables",
                     {{"save instance variables", "#UNIT"}},
                     {{"U1-C1", "1"}, {"U1-C2", "2"}, {"U1-C3", "3"}, {"U2-C1", "4"}}},
        // Without saved variables the block's name is gone after the first instance.
        InstanceCase{"all_without_saved_variables",
                     {},
                     {{"U1-C1", "1"}, {"-C2", "2"}, {"-C3", "3"}, {"U2-C1", "4"}}},
        InstanceCase{"first_ends_after_the_first_block",
                     {{"search flag", "first"}, {"save instance variables", "#UNIT"}},
                     {{"U1-C1", "1"}, {"U1-C2", "2"}, {"U1-C3", "3"}}},
        // Former bugs.
        // With a "header pattern", the first item of every instance is still
        // looked for from the instance, not from the block's start line.
        InstanceCase{"header_pattern_leaves_every_instance_its_own_data",
                     {{"start pattern1", kBlockStart},
                      {"header pattern", "\"H\"\nMS\n#H[N]"},
                      {"object name", "_CASE"},
                      {"start first instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                      {"start next instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                      {"stop all instances", "\"END\""}},
                     {{"C1", "1"}, {"C2", "2"}, {"C3", "3"}},
                     "H 3\nBLOCK U1\nCASE C1\nVAL 1\nCASE C2\nVAL 2\nCASE C3\nVAL 3\nEND\n"},
        InstanceCase{"stop_instance_acts_from_the_second_instance_on",
                     {{"start pattern1", kBlockStart},
                      {"object name", "_CASE"},
                      {"start first instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                      {"start next instance", "\"CASE\"\nMS\n#CASE[ETN]\nMS"},
                      {"stop instance", "\"STOPI\""},
                      {"stop all instances", "\"END\""}},
                     {{"C1", "1"}, {"C2", ""}, {"C3", "3"}},
                     "TOP\nBLOCK U1\nCASE C1\nSTOPI\nVAL 1\nCASE C2\nSTOPI\nVAL 2\nCASE C3\nVAL 3\n"
                     "END\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SearchLoopTest, InstanceRewindRereadsTheOpeningLine) {
  const char* report = "UNIT U1\nCASE C1 7\nCASE C2 8\nEND UNIT\n";
  Slots search = {{"search flag", "first"},
                  {"start pattern1", "\"UNIT\"\nMS\n#UNIT[ETN]\nMS"},
                  {"special type", "instance"},
                  {"start first instance", "\"CASE\"\nMS\n#NAME[ETN]\nMS"},
                  {"start next instance", "\"CASE\"\nMS\n#NAME[ETN]\nMS"},
                  {"stop all instances", "\"END UNIT\""}};
  Objects more = {{"val", {{"search pattern", "\"CASE\"\nMS\nETN\nMS\n#V[N]"}}}};
  EXPECT_EQ(run_case(report, search, more), (Values{{"C1", "8"}, {"C2", ""}}));
  search.emplace_back("start instance rewind", "on");
  EXPECT_EQ(run_case(report, search, more), (Values{{"C1", "7"}, {"C2", "8"}}));
}

struct HeaderCase {
  const char* what;
  const char* variable_object;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class HeaderTest : public SearchLoopTest, public ::testing::WithParamInterface<HeaderCase> {};

// The first line is never a header line; each block takes the last header
// line before its start line.
TEST_P(HeaderTest, HeaderValuesOfEachBlock) {
  const char* report =
      "PAGE 9\nBLOCK B1\nVAL 1\nPAGE 2\nBLOCK B2\nVAL 2\nPAGE 3\nPAGE 4\nBLOCK B3\nVAL 3\n";
  Slots search = {{"header pattern", "\"PAGE\"\nMS\n#PAGE[N]"},
                  {"variable object", GetParam().variable_object}};
  Objects more = {{"slots", {{"v", "#V"}, {"page", "#PAGE"}}}};
  run_case(report, search, more);
  EXPECT_EQ(slot("B1", "page"), "");
  EXPECT_EQ(slot("B2", "page"), "2");
  EXPECT_EQ(slot("B3", "page"), "4");
  EXPECT_EQ(slot("B3", "v"), "3");
}

TEST_P(HeaderTest, SecondHeaderReadsUpToTheSecondStartLine) {
  const char* report = "TOP\nBLOCK B1\nSUBPAGE 5\nSUB\nVAL 1\nSUBPAGE 6\n";
  Slots search = {{"start pattern2", "\"SUB\"\nEOL"},
                  {"header pattern2", "\"SUBPAGE\"\nMS\n#SP[N]"},
                  {"variable object", GetParam().variable_object}};
  Objects more = {{"slots", {{"v", "#V"}, {"sub", "#SP"}}}};
  run_case(report, search, more);
  EXPECT_EQ(slot("B1", "sub"), "5");
  EXPECT_EQ(slot("B1", "v"), "1");
}

INSTANTIATE_TEST_SUITE_P(SearchLoop, HeaderTest,
                         ::testing::Values(HeaderCase{"in_memory", "_object_in_memory_"},
                                           HeaderCase{"in_an_object", "vars"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Former bugs of the header scans: a load of `report` with `search` (and
// `more` objects) ends normally and writes the `want` slots.
struct HeaderBugCase {
  const char* what;
  const char* report;
  Slots search;
  Objects more;
  std::vector<std::array<const char*, 3>> want;  // object, slot, value
};

void PrintTo(const HeaderBugCase& c, std::ostream* os) { *os << c.what; }

class HeaderBugTest : public SearchLoopTest, public ::testing::WithParamInterface<HeaderBugCase> {};

TEST_P(HeaderBugTest, LoadEndsNormallyWithTheBlocksValues) {
  const HeaderBugCase& c = GetParam();
  write_report(c.report);
  write_spec(spec(c.search, c.more));
  t_.status.stop_on_poll = 200;  // ends a search that finds the same block again and again
  EXPECT_EQ(load(), kRunNormalEnd);
  for (const auto& [object, name, value] : c.want) EXPECT_EQ(slot(object, name), value);
}

INSTANTIATE_TEST_SUITE_P(SearchLoop, HeaderBugTest,
                         ::testing::Values(
                             // "header pattern2" without "start pattern2" is skipped: scanned up to
                             // the second start line's position (0 here) it would leave the report
                             // before the block, and an "all" search would find the same block at
                             // every pass.
                             HeaderBugCase{"header_pattern2_without_start_pattern2_ends",
                                           "TITLE\nVAL 7\nBLOCK B1\nVAL 1\nHH 5\n",
                                           {{"header pattern2", "\"HH\"\nMS\n#HH[N]"}},
                                           {},
                                           {{"B1", "v", "1"}}},
                             HeaderBugCase{"header_pattern2_without_start_pattern2_reads_the_block",
                                           "TITLE\nVAL 7\nBLOCK B1\nVAL 1\nHH 5\n",
                                           {{"search flag", "first"},
                                            {"header pattern2", "\"HH\"\nMS\n#HH[N]"}},
                                           {},
                                           {{"B1", "v", "1"}}},
                             // The carried header scan keeps its values out of the specification
                             // file: it once used scratch objects there and deleted a user's object
                             // of the name.
                             HeaderBugCase{"header_cache_leaves_the_specification_objects_alone",
                                           "H 3\nH 4\nBLOCK B1\nVAL 1\n",
                                           {{"header pattern", "\"H\"\nMS\n#H[N]"},
                                            {"variable object", "vars"},
                                            {"slots object", "_header_scan_1_"}},
                                           {{"_header_scan_1_", {{"v", "#V"}, {"h", "#H"}}}},
                                           {{"B1", "v", "1"}, {"B1", "h", "4"}}}),
                         [](const auto& info) { return std::string(info.param.what); });

// Stop at any poll of a load (at a pass or at an item) cancels it and leaves
// the output object file as it was.
TEST_F(SearchLoopTest, StopAtAnyPollCancelsAndLeavesTheOutputAlone) {
  Objects objects = spec({}, {});
  objects["search"].emplace_back("search object", "val\nval");
  write_report(kThreeBlocks);
  write_spec(objects);
  ASSERT_EQ(load(), kRunNormalEnd);
  const int polls = t_.status.polls;
  ASSERT_GE(polls, 8);  // a search, four passes, six items
  const std::string before = testing::read_file(dir_.file("out.kvo"));
  for (int k = 2; k <= polls; ++k) {
    SCOPED_TRACE(k);
    t_.status.polls = 0;
    t_.status.stop_on_poll = k;
    EXPECT_EQ(load(), kRunStopPressed);
    EXPECT_EQ(testing::read_file(dir_.file("out.kvo")), before);
  }
}

// Unit-level runs over a report without a load: the report open, the
// specification open for variables kept in an object.
class ReportRun : public ::testing::Test {
 protected:
  void open(const std::string& text, bool in_memory = true) {
    LoadRun& r = t_.run;
    ASSERT_TRUE(r.report_file.open(dir_.write("report.txt", text)));
    r.spec_path = dir_.file("spec");
    ASSERT_EQ(t_.files->create(r.spec_path), 0);
    r.object_in_memory = in_memory;
    r.variable_object = in_memory ? "_object_in_memory_" : "vars";
    if (in_memory) r.memory.emplace();
  }
  std::string var(const std::string& name) {
    LoadRun& r = t_.run;
    if (r.object_in_memory) {
      const std::string* v = r.memory->get(name);
      return v == nullptr ? "(unset)" : *v;
    }
    std::string text;
    double n = 0;
    if (!t_.files->slot_exists(r.spec_path, r.variable_object, name)) return "(unset)";
    t_.files->read_slot(r.spec_path, r.variable_object, name, text, n);
    return text;
  }
  // Position just after line `n` (from 1) of the report.
  int64_t after_line(int n) {
    LoadRun& r = t_.run;
    r.report_file.rewind();
    std::string line;
    for (int i = 0; i < n; ++i) r.report_file.read_line(line);
    return r.report_file.tell();
  }
  LoadRun& run() { return t_.run; }

  TempDir dir_;
  TestRun t_;
};

TEST_F(ReportRun, ScanHeaderTestsFromTheSecondLineUpToThePosition) {
  open("H 1\nH 2\nH 3\nH 4\n");
  const char* pattern = "\"H\"\nMS\n#H[N]";
  scan_header(run(), after_line(1), pattern);
  EXPECT_EQ(var("#H"), "(unset)");
  scan_header(run(), after_line(3), pattern);
  EXPECT_EQ(var("#H"), "3");
  EXPECT_EQ(run().report_file.tell(), after_line(3));
  EXPECT_EQ(run().cur_pattern, pattern);
}

TEST_F(ReportRun, ScanHeaderNearCountsLinesBackFromThePosition) {
  open("TOP\nHEAD 1\nx\nHEAD 2\ny\nz\n");
  struct Case {
    int position_after, line_count, want;
  };
  const Case cases[] = {{4, 1, 1}, {4, 0, 0}, {5, 1, 0}, {5, 2, 1},
                        {6, 3, 1}, {6, 2, 0}, {3, 5, 1}, {1, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::make_pair(c.position_after, c.line_count)));
    int64_t pos = after_line(c.position_after);
    EXPECT_EQ(scan_header_near(run(), "\"HEAD\"\nMS\n#H[N]", c.line_count), c.want);
    EXPECT_EQ(run().report_file.tell(), pos);
  }
}

TEST_F(ReportRun, StepBackLineRereadsTheLine) {
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
    TempDir dir;
    std::string text;
    for (const char* l : {"one", "SAME", "two", "SAME", "three"}) text += std::string(l) + eol;
    run().report_file.close();
    ASSERT_TRUE(run().report_file.open(dir.write("r.txt", text)));
    std::string line;
    for (int i = 0; i < 4; ++i) run().report_file.read_line(line);
    run().cur_line = line;  // the second "SAME", just read
    step_back_line(run());
    EXPECT_EQ(run().report_file.tell(), after_line(3));
    run().report_file.read_line(line);
    EXPECT_EQ(line, "SAME\n");

    // A line held but not just read is looked for in the last 300 bytes.
    run().report_file.read_line(line);  // "three"
    run().cur_line = "two\n";
    step_back_line(run());
    EXPECT_EQ(run().report_file.tell(), after_line(2));
    // Not there: the report stays where it was.
    const int64_t end = after_line(5);
    run().cur_line = "absent\n";
    step_back_line(run());
    EXPECT_EQ(run().report_file.tell(), end);
  }
}

// The header scan that carries its captures from pass to pass stores exactly
// what the scan from the top stores, at every position, also when a position
// lies before the previous one (the cache is then rebuilt).
TEST(HeaderScanCache, StoresWhatTheFullScanStores) {
  std::string report = "H 0 first\n";
  for (int i = 1; i < 400; ++i) {
    if (i % 7 == 0)
      report += "H " + std::to_string(i) + " N/A\n";
    else if (i % 5 == 0)
      report += "H\n";  // optional captures empty
    else if (i % 3 == 0)
      report += "H 1,2" + std::to_string(i) + " x" + std::to_string(i % 4) + "\n";
    else
      report += "line " + std::to_string(i) + "\n";
  }
  const char* pattern = "\"H\"\nMS\n#A[N,MS]\nMS\n#B[ETN,MS]\nMS";
  const int positions[] = {1, 2, 10, 11, 50, 50, 120, 60, 61, 200, 399, 400, 3};
  for (bool in_memory : {true, false}) {
    SCOPED_TRACE(in_memory ? "in memory" : "in an object");
    TempDir dir;
    TestRun full, cached;
    for (TestRun* t : {&full, &cached}) {
      LoadRun& r = t->run;
      ASSERT_TRUE(r.report_file.open(dir.write("report.txt", report)));
      r.spec_path = dir.file(t == &full ? "spec1" : "spec2");
      ASSERT_EQ(t->files->create(r.spec_path), 0);
      r.object_in_memory = in_memory;
      r.variable_object = in_memory ? "_object_in_memory_" : "vars";
      r.search.null_variable = "N/A";
    }
    HeaderScanCache cache;
    for (int line : positions) {
      SCOPED_TRACE(line);
      std::vector<std::pair<std::string, std::string>> got[2];
      for (TestRun* t : {&full, &cached}) {
        LoadRun& r = t->run;
        if (in_memory) r.memory.emplace();  // each pass starts with new lists
        std::string l;
        r.report_file.rewind();
        for (int i = 0; i < line; ++i) r.report_file.read_line(l);
        int64_t pos = r.report_file.tell();
        if (t == &full)
          scan_header(r, pos, pattern);
        else
          scan_header_cached(r, cache, pos, pattern);
        EXPECT_EQ(r.report_file.tell(), pos);
        auto& out = got[t == &full ? 0 : 1];
        for (const char* name : {"#A", "#B"}) {
          std::string text;
          double n = 0;
          if (in_memory) {
            const std::string* v = r.memory->get(name);
            text = v == nullptr ? "(unset)" : *v;
          } else {
            t->files->read_slot(r.spec_path, "vars", name, text, n);
            text += " " + std::to_string(n);
          }
          out.emplace_back(name, text);
        }
      }
      EXPECT_EQ(got[0], got[1]);
    }
  }
}

}  // namespace
}  // namespace kivra

namespace kivra {
namespace {

// The bundled example: the specification imported from its JSON document,
// the load run in a copy of the examples directory, the output exported.
class ExampleTest : public LoadFixture {
 protected:
  std::string load_example() {
    namespace fs = std::filesystem;
    const fs::path examples = fs::path(KIVRA_SOURCE_DIR) / "examples";
    fs::copy_file(examples / "flowsheet.rpt", dir_.path() / "flowsheet.rpt");
    std::string error;
    EXPECT_EQ(import_object_file(*t_.files,
                                 testing::read_file((examples / "flowsheet-spec.json").string()),
                                 "flowsheet-spec", error),
              0)
        << error;
    t_.run.args = LoadArgs{};
    EXPECT_EQ(run_load(t_.run, "flowsheet-spec"), kRunNormalEnd);
    std::string json;
    EXPECT_EQ(export_object_file(*t_.files, "flowsheet-out", json, error), 0) << error;
    return json;
  }
};

// The text of a slot of the exported document: a string, an array of lines
// or the object form with its "text".
std::string text_of(const nlohmann::ordered_json& value) {
  if (value.is_object()) return text_of(value.at("text"));
  if (!value.is_array()) return value.get<std::string>();
  std::string out;
  for (const auto& line : value) out += (out.empty() ? "" : "\n") + line.get<std::string>();
  return out;
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

std::map<std::string, std::string> texts_of(const nlohmann::ordered_json& object) {
  std::map<std::string, std::string> texts;
  for (auto it = object.begin(); it != object.end(); ++it) texts[it.key()] = text_of(it.value());
  return texts;
}

using Keys = std::vector<std::string>;
using Texts = std::map<std::string, std::string>;

TEST_F(ExampleTest, LoadWritesEveryItemLinkSlotAndUnit) {
  nlohmann::ordered_json out = nlohmann::ordered_json::parse(load_example());
  EXPECT_EQ(testing::read_file(dir_.file("flowsheet.log")), "");
  EXPECT_EQ(keys_of(out), (Keys{"TEV Information",
                                "_parent_object_",
                                "_other_object_",
                                "_substitute_parent_object_",
                                "Flowsheet",
                                "Case BASE-01",
                                "Streams",
                                "FEED",
                                "S2",
                                "S3",
                                "VAP",
                                "LIQ",
                                "Equipment",
                                "P-101",
                                "E-101",
                                "V-101",
                                "FEED component flows",
                                "S2 component flows",
                                "S3 component flows",
                                "VAP component flows",
                                "LIQ component flows",
                                "P-101 design",
                                "E-101 design",
                                "V-101 design",
                                "_units_object_"}));
  // Registrations and parents.
  EXPECT_EQ(keys_of(out["_parent_object_"]), Keys{"Streams"});
  EXPECT_EQ(keys_of(out["_other_object_"]), (Keys{"Flowsheet", "P-101", "E-101", "V-101"}));
  EXPECT_EQ(texts_of(out["Streams"]), (Texts{{"FEED", ""},
                                             {"S2", ""},
                                             {"S3", ""},
                                             {"VAP", ""},
                                             {"LIQ", ""},
                                             {"stream names", "FEED\nS2\nS3\nVAP\nLIQ"}}));
  EXPECT_EQ(texts_of(out["Flowsheet"]),
            (Texts{{"Case BASE-01", ""}, {"ITEM MODEL", "CASE"}, {"object name", "Flowsheet"}}));
  EXPECT_EQ(keys_of(out["Equipment"]), (Keys{"P-101", "E-101", "V-101"}));

  // The "first" search: header values and its items.
  EXPECT_EQ(texts_of(out["Case BASE-01"]), (Texts{{"object name", "Case BASE-01"},
                                                  {"project", "PROPANE RECOVERY UNIT"},
                                                  {"case", "BASE-01"},
                                                  {"run date", "14-MAR-2024"},
                                                  {"components", "4"},
                                                  {"method", "PENG-ROBINSON"},
                                                  {"convergence", "ACHIEVED IN 7 ITERATIONS"},
                                                  {"ITEM MODEL", "CASE"}}));

  // An "all" search: every stream, with its composition list (the list of
  // S3 runs over a page break) and the page it starts on; then the stream
  // summary table and the child object of its component flows.
  EXPECT_EQ(texts_of(out["S3"]), (Texts{{"object name", "S3"},
                                        {"units object reference", "_units_object_"},
                                        {"description", "Stream S3: HEATED FEED"},
                                        {"source", "E-101"},
                                        {"destination", "V-101"},
                                        {"temperature", "85.00"},
                                        {"temperature unit", "C"},
                                        {"pressure", "1750.00"},
                                        {"pressure with unit", "1750.00\nKPA"},
                                        {"vapor fraction", "0.3412"},
                                        {"TOTAL MOLAR FLOW", "120.500"},
                                        {"TOTAL MASS FLOW", "5602.31"},
                                        {"components", "ETHANE\nPROPANE\nN-BUTANE\nN-PENTANE"},
                                        {"mole fractions", "0.0850\n0.5210\n0.3120\n0.0820"},
                                        {"report page", "1"},
                                        {"ITEM MODEL", "STREAM"},
                                        {"molecular weight", "46.49"},
                                        {"mass density", "61.85"},
                                        {"enthalpy", "-2050.60"},
                                        {"component flows", "S3 component flows"}}));
  EXPECT_EQ(out["S3"]["TOTAL MASS FLOW"]["number"], 5602.31);
  EXPECT_EQ(text_of(out["VAP"]["report page"]), "2");
  EXPECT_FALSE(out["FEED"].contains("source"));  // "----" is a null value
  EXPECT_FALSE(out["FEED"].contains("basis"));   // a fixed text alone
  EXPECT_EQ(text_of(out["LIQ"]["mole fractions"]), "0.0153\n0.4593\n0.4111\n0.1143");

  // One search per equipment model, then the design data table.
  EXPECT_EQ(texts_of(out["P-101"]), (Texts{{"object name", "P-101"},
                                           {"label", "Pump P-101"},
                                           {"INLET STREAM", "FEED"},
                                           {"EXIT STREAM", "S2"},
                                           {"pressure rise", "1450.00"},
                                           {"efficiency", "0.7500"},
                                           {"power", "18.42"},
                                           {"power unit", "KW"},
                                           {"ITEM MODEL", "PUMP"},
                                           {"design data", "P-101 design"}}));
  EXPECT_EQ(text_of(out["E-101"]["duty"]), "845.60");
  EXPECT_EQ(text_of(out["E-101"]["pressure drop"]), "50.00");
  EXPECT_EQ(text_of(out["V-101"]["VAPOR STREAM"]), "VAP");
  EXPECT_EQ(text_of(out["V-101"]["ITEM MODEL"]), "FLASH DRUM");

  EXPECT_EQ(keys_of(out["_units_object_"]), (Keys{"FRACTION", "C", "KPA", "KMOL/H", "KG/H", "KW"}));
}

}  // namespace
}  // namespace kivra

namespace kivra {
namespace {

// The stream search holds 11 % of the run (from 16 % to 27 %); its five blocks
// lie across the report, so the percentage moves within that share.
TEST_F(ExampleTest, PercentageMovesWithinASearchWithTheReportPosition) {
  load_example();
  std::vector<int> within;
  for (const std::string& line : t_.status.lines) {
    int percent = 0;
    char text[128] = {};
    if (std::sscanf(line.c_str(), "write %d 3 %127[^\n]", &percent, text) == 2 &&
        std::string(text) == "Loading data relating to STREAM models") {
      within.push_back(percent);
    }
  }
  ASSERT_GE(within.size(), 3u);
  EXPECT_EQ(within.front(), 16);
  EXPECT_TRUE(std::is_sorted(within.begin(), within.end()));
  EXPECT_GT(within.back(), 18);
  EXPECT_LT(within.back(), 27);
}

}  // namespace
}  // namespace kivra
