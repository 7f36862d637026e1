/*
 * Runs the report scanner over small reports written to temporary files and checks three things
 * after a scan: the result code, the position left in the report, and what was stored on the way.
 * The fixture holds one load run that the cases of a table share, so a case resets the search
 * settings, opens its report, applies its setup, puts the pattern in cur_pattern and then scans.
 * Reading one more line shows where the scan stopped. Expected codes are 1 or a count for found
 * lines, 0 for a stop, -1 for the end, -2 for the line limit and -3 for the range end. The last
 * tests compare the shortcuts that pass over lines with the matcher and with a scan that works
 * without the line index.
 */
#include "pattern/scanner.h"

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "support/scan_run.h"

namespace kivra {
namespace {

using kivra::testing::TempDir;
using kivra::testing::TestRun;

// A pattern that matches lines beginning with `text`.
std::string word(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Fixture for one test: the run lives through all cases of a table, so whatever a case or the scan
// itself changes in it reaches the next case unless the loop resets it.
class ScannerTest : public ::testing::Test {
 protected:
  // Stored captures go to run().memory, where variable() looks them up; the optional must hold a
  // value before the first scan or lookup.
  ScannerTest() {
    run().object_in_memory = true;
    run().memory.emplace();
  }
  LoadRun& run() { return t_.run; }

  // Writes each line with a newline, the last one too, and opens the file from its start. The
  // ASSERT inside leaves only this helper when it fails: the calling test records the failure but
  // goes on.
  void report(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    ASSERT_TRUE(run().report_file.open(dir_.write("report.txt", text)));
  }
  // The next report line without its newline, or "<end>".
  std::string next_line() {
    // Reads through the scanner's own line reader, so it continues exactly where the last scan
    // left the position, and it replaces cur_line. Check cur_line before calling this.
    if (!read_report_line(run())) return "<end>";
    std::string l = run().cur_line;
    // back() on an empty string is undefined, hence the test for empty first. The newline is cut
    // from a copy, so cur_line keeps its own.
    if (!l.empty() && l.back() == '\n') l.pop_back();
    return l;
  }
  std::string variable(std::string_view name) {
    // get gives a null pointer for a name that was not stored; the marker keeps that apart from a
    // stored empty value.
    const std::string* v = run().memory->get(name);
    return v ? *v : "<absent>";
  }

  TestRun t_;
  TempDir dir_;
};

// One scan: mode, limit and range are the arguments of scan_report, and pattern is handed over in
// cur_pattern.
struct ScanCase {
  const char* name;
  std::vector<std::string> report;
  // Applied after the reset to defaults, so it names only the settings the case is about.
  std::function<void(LoadRun&)> setup;
  std::string mode;
  // Highest number of lines a start scan may read without a find; 0 sets no limit.
  int limit;
  bool range;
  std::string pattern;
  // In the continue mode a positive result is the number of found lines, in the other modes it is
  // 1.
  int want;
  // Tells apart scans with the same result: one that stops after the line that ended it, and one
  // that goes back to just behind the last found line.
  std::string want_next;  // the line read right after the scan
};

void none(LoadRun&) {}

// The result and the next line are checked together, because several rules give the same code. For
// example, -1 comes from the end of the report, from stop pattern2 and from an instance limit in a
// start scan.
TEST_F(ScannerTest, ModesAndStopRules) {
  auto stop1 = [](LoadRun& r) { r.search.stop_pattern1 = word("STOP"); };
  auto stop1a = [](LoadRun& r) { r.search.stop_pattern1a = word("STOP"); };
  auto stop2 = [](LoadRun& r) { r.search.stop_pattern2 = word("END"); };
  auto range = [](LoadRun& r) { r.search.range_pattern = word("RANGE"); };
  auto item_stop = [](LoadRun& r) { r.item.stop_pattern = word("STOP"); };
  // Both flags are needed: instance_mode belongs to the search, instance_scan_on to the run, and a
  // later case clears only the second to show that the limits then do nothing.
  auto instances = [](LoadRun& r) {
    r.search.instance_mode = true;
    r.instance_scan_on = true;
    r.search.stop_instance = word("INST");
    r.search.stop_all_instances = word("ALL");
  };
  // A line whose first character is '1' counts as a page break here; the end mark closes the list
  // of codes.
  auto page_instances = [](LoadRun& r) {
    r.search.instance_mode = true;
    r.instance_scan_on = true;
    r.search.page_instances_only = true;
    r.page_break_chars = {'1', kPageBreakEnd};
  };
  // The limit counts lines read. With a limit of 3 and the lines a, b, c, d, e, the scan gives -2
  // on reading d, the fourth, so e comes next. With X as the third line it is found, since the
  // limit itself is still allowed.
  const std::vector<ScanCase> cases = {
      // Start modes and their limits.
      {"start mode with an empty pattern finds the first line",
       {"a", "b"},
       none,
       "start pattern",
       0,
       false,
       "",
       1,
       "b"},
      {"start mode past the line limit gives -2 at the line after it",
       {"a", "b", "c", "d", "e"},
       none,
       "start pattern",
       3,
       false,
       word("X"),
       -2,
       "e"},
      {"start mode finds a line at the limit",
       {"a", "b", "X", "d"},
       none,
       "start pattern",
       3,
       false,
       word("X"),
       1,
       "d"},
      {"the line limit binds only start modes",
       {"a", "b", "X", "d"},
       none,
       "first",
       1,
       false,
       word("X"),
       1,
       "d"},
      {"end of report gives -1",
       {"a", "b"},
       none,
       "start pattern",
       0,
       false,
       word("X"),
       -1,
       "<end>"},
      // stop pattern1 and its skip.
      {"plain mode ends at stop pattern1",
       {"a", "STOP", "X", "b"},
       stop1,
       "all",
       0,
       false,
       word("X"),
       0,
       "X"},
      {"start pattern mode ignores stop pattern1",
       {"a", "STOP", "X", "b"},
       stop1,
       "start pattern",
       0,
       false,
       word("X"),
       1,
       "b"},
      {"temp start mode ends at stop pattern1",
       {"a", "STOP", "X", "b"},
       stop1,
       "temp_start_pat_stop_1",
       0,
       false,
       word("X"),
       0,
       "X"},
      {"skip stop1 excuses the stop and the line is still searched",
       {"a", "STOP HERE", "b"},
       [](LoadRun& r) {
         // The line "STOP HERE" begins with both patterns. The skip pattern cancels the stop, and
         // the same line then goes on to the search for "STOP", which gives 1 instead of 0.
         r.search.stop_pattern1 = word("STOP");
         r.search.skip_stop1 = word("STOP HERE");
       },
       "first",
       0,
       false,
       word("STOP"),
       1,
       "b"},
      // stop pattern1a.
      {"plain mode ends at stop pattern1a",
       {"a", "STOP", "X"},
       stop1a,
       "",
       0,
       false,
       word("X"),
       0,
       "X"},
      {"start modes ignore stop pattern1a",
       {"a", "STOP", "X", "b"},
       stop1a,
       "temp_start_pat_stop_1",
       0,
       false,
       word("X"),
       1,
       "b"},
      // stop pattern2.
      {"stop pattern2 ends a start scan like the end of the report",
       {"a", "END", "X"},
       stop2,
       "start pattern",
       0,
       false,
       word("X"),
       -1,
       "X"},
      {"a line of both the search pattern and stop pattern2 is not found",
       {"a", "END X", "b"},
       stop2,
       "first",
       0,
       false,
       word("END"),
       -1,
       "b"},
      {"skip stop2 excuses stop pattern2",
       {"ENDNOT", "X", "b"},
       [](LoadRun& r) {
         // "ENDNOT" also begins with "END", so without the skip pattern the scan would end with -1
         // on the first line and not reach X.
         r.search.stop_pattern2 = word("END");
         r.search.skip_stop2 = word("ENDNOT");
       },
       "first",
       0,
       false,
       word("X"),
       1,
       "b"},
      // Range.
      {"range pattern ends a range scan with -3",
       {"a", "RANGE", "X"},
       range,
       "first",
       0,
       true,
       word("X"),
       -3,
       "X"},
      {"range pattern is ignored without the range flag",
       {"a", "RANGE", "X", "b"},
       range,
       "first",
       0,
       false,
       word("X"),
       1,
       "b"},
      {"skip range pattern excuses the range end",
       {"RANGE OK", "X", "b"},
       [](LoadRun& r) {
         // This case passes the range flag as true; without it the range pattern is ignored anyway
         // and the skip pattern would prove nothing.
         r.search.range_pattern = word("RANGE");
         r.search.skip_range_pattern = word("RANGE OK");
       },
       "first",
       0,
       true,
       word("X"),
       1,
       "b"},
      // The item's stop pattern.
      {"item stop pattern ends a plain scan",
       {"a", "STOP", "X"},
       item_stop,
       "first",
       0,
       false,
       word("X"),
       0,
       "X"},
      {"item stop pattern does not end a start scan",
       {"a", "STOP", "X", "b"},
       item_stop,
       "start pattern",
       0,
       false,
       word("X"),
       1,
       "b"},
      // Continue mode.
      {"continue mode counts every found line up to the stop",
       {"X", "a", "X", "X", "b", "STOP", "c"},
       item_stop,
       "continue",
       0,
       false,
       word("X"),
       3,
       "b"},
      {"scroll continue is the continue mode",
       {"X", "a", "X", "STOP", "c"},
       item_stop,
       "scroll continue",
       0,
       false,
       word("X"),
       2,
       "STOP"},
      {"continue mode at the end of the report rewinds after the last found line",
       {"X", "a", "X", "b"},
       none,
       "continue",
       0,
       false,
       word("X"),
       -1,
       "b"},
      {"continue mode at stop pattern2 rewinds after the last found line",
       {"X", "a", "END", "b"},
       stop2,
       "continue",
       0,
       false,
       word("X"),
       -1,
       "a"},
      {"continue mode without found lines stays after the stop",
       {"a", "STOP", "b"},
       item_stop,
       "continue",
       0,
       false,
       word("X"),
       0,
       "b"},
      // Instance limits.
      {"stop all instances ends a start scan with -1",
       {"a", "ALL", "X"},
       instances,
       "start pattern",
       0,
       false,
       word("X"),
       -1,
       "X"},
      {"stop instance does not end a start scan",
       {"a", "INST", "X", "b"},
       instances,
       "start pattern",
       0,
       false,
       word("X"),
       1,
       "b"},
      {"stop instance ends a plain scan",
       {"a", "INST", "X"},
       instances,
       "first",
       0,
       false,
       word("X"),
       0,
       "X"},
      {"stop all instances ends a plain scan",
       {"a", "ALL", "X"},
       instances,
       "first",
       0,
       false,
       word("X"),
       0,
       "X"},
      {"a page break ends a start scan for page instances",
       {"a", "1PAGE", "X"},
       page_instances,
       "start pattern",
       0,
       false,
       word("X"),
       -1,
       "X"},
      {"a page break ends a plain scan for page instances",
       {"a", "1PAGE", "X"},
       page_instances,
       "first",
       0,
       false,
       word("X"),
       0,
       "X"},
      {"instance limits wait for the instance scan",
       {"a", "ALL", "X", "b"},
       [&](LoadRun& r) {
         // Takes the full instance setup first and then clears the one flag. The order matters, as
         // instances() sets that flag to true.
         instances(r);
         r.instance_scan_on = false;
       },
       "start pattern",
       0,
       false,
       word("X"),
       1,
       "b"},
      // Start line limit after page breaks.
      {"a start line too far after the page break is passed over",
       {"1PAGE", "a", "b", "c", "d", "e", "X far", "1PAGE", "X near", "tail"},
       [](LoadRun& r) {
         r.page_break_chars = {'1', kPageBreakEnd};
         r.max_start_line_on = true;
         r.search.max_start_pattern1_line = 5;
       },
       "start pattern",
       0,
       false,
       word("X"),
       1,
       "tail"},
      {"a start line at the page limit is found",
       {"1PAGE", "a", "b", "c", "d", "X", "tail"},
       [](LoadRun& r) {
         // Here X is the fifth line after the page break (a, b, c, d, X), equal to the limit,
         // which is therefore inclusive.
         r.page_break_chars = {'1', kPageBreakEnd};
         r.max_start_line_on = true;
         r.search.max_start_pattern1_line = 5;
       },
       "start pattern",
       0,
       false,
       word("X"),
       1,
       "tail"},
      // Stream filter.
      {"the stream filter passes over lines of other streams",
       {"X S2 ", "X S1x", "X S1", "after"},
       [](LoadRun& r) {
         // "X S2 " lacks the name, and in "X S1x" the name runs on into another character. In "X
         // S1" the line's newline is the white space that must follow the name, so the third line
         // is the one found.
         r.stream_filter_on = true;
         r.current_stream_text = "S1";
       },
       "first",
       0,
       false,
       word("X"),
       1,
       "after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Setups only switch things on, so all settings a former case may have touched go back to
    // their defaults here. A new setting used by a setup needs its reset here too.
    t_.run.search = SearchDef{};
    t_.run.item = SearchItem{};
    t_.run.instance_scan_on = t_.run.max_start_line_on = t_.run.stream_filter_on = false;
    // An end mark in first place means that no line is a page break.
    t_.run.page_break_chars = {kPageBreakEnd};
    t_.run.page_break_count = 0;
    report(c.report);
    c.setup(run());
    // Set after the setup, so that a setup cannot change the pattern under test.
    run().cur_pattern = c.pattern;
    EXPECT_EQ(scan_report(run(), c.mode, c.limit, c.range), c.want);
    // The stop and range patterns are tested on the same lines as the search pattern; the caller's
    // pattern must still be in place afterwards.
    EXPECT_EQ(run().cur_pattern, c.pattern);
    // For X, a, X, X, b, STOP, c in the continue mode the result is 3 and this line is b: the scan
    // had read on to STOP and went back behind the third X. This check comes last because it moves
    // the position.
    EXPECT_EQ(next_line(), c.want_next);
  }
}

// All cases scan the same three value lines; only the mode, the item type and the connectivity
// flag decide whether values replace each other, are joined with newlines, or are not stored.
TEST_F(ScannerTest, FoundLinesStoreTheirCaptures) {
  struct Case {
    const char* name;
    std::string mode;
    std::string special_type;
    bool connectivity;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain mode stores the first line's value", "first", "", false, "1"},
      {"continue mode replaces: the last line wins", "continue", "", false, "3"},
      {"scroll items append", "continue", "scroll", false, "1\n2\n3"},
      {"scroll continue appends", "scroll continue", "", false, "1\n2\n3"},
      {"the connectivity pass stores nothing", "continue", "", true, "<absent>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case. Appending cases would otherwise add to the value left by the
    // case before, and the connectivity case would find an old value instead of none.
    run().memory.emplace();
    run().item = SearchItem{};
    run().item.stop_pattern = word("STOP");
    run().item.special_type = c.special_type;
    run().connectivity_pass = c.connectivity;
    report({"T= 1", "T= 2", "T= 3", "STOP"});
    // Pattern elements are separated by newlines: the literal T=, then blanks, then a number
    // captured into #T. From "T= 2" it stores 2.
    run().cur_pattern = word("T=") + "\nMS\n#T[N]";
    scan_report(run(), c.mode, 0, false);
    EXPECT_EQ(variable("#T"), c.want);
  }
}

// Expects both the count and the list size, since the two can differ, and the excess settings,
// since a scan may raise them.
struct TableCase {
  const char* name;
  std::function<void(LoadRun&)> setup;
  int want_result;
  int want_count;
  size_t want_lines;
  int want_excess;   // "table stop excess lines" afterwards
  int want_excess2;  // "table stop2 excess lines" afterwards
  std::string want_next;
};

// The list starts with one line and the report adds ten rows before STOP, so 11 lines is the full
// table. The STOP line itself is not collected, but it is read: the next line is "after".
TEST_F(ScannerTest, TableLinesAndExcessDrops) {
  const std::vector<TableCase> cases = {
      {"all lines up to the stop are collected",
       [](LoadRun& r) { r.item.stop_pattern = word("STOP"); }, 0, 11, 11, 0, 0, "after"},
      {"the stop drops the excess lines",
       [](LoadRun& r) {
         // 11 lines less 2 leaves 9: the start line and rows 1 to 8.
         r.item.stop_pattern = word("STOP");
         r.search.table_stop_excess_lines = 2;
       },
       0, 9, 9, 2, 0, "after"},
      {"marked lines beyond the excess raise it and are dropped once",
       [](LoadRun& r) {
         // From the marked row 8 on there are three lines, rows 8, 9 and 10. That is more than the
         // excess of 0, so the excess becomes 3 and 11 - 3 = 8 lines stay. Dropping both the
         // marked lines and the raised excess would leave 5.
         r.item.stop_pattern = word("STOP");
         r.search.table_stop_mark = word("row 8");
       },
       0, 8, 8, 3, 0, "after"},
      {"an excess above the marked count drops both",
       [](LoadRun& r) {
         // The excess of 5 is above the three marked lines, so it is not raised and both amounts
         // go: 11 - 3 - 5 = 3, the start line and rows 1 and 2.
         r.item.stop_pattern = word("STOP");
         r.search.table_stop_mark = word("row 8");
         r.search.table_stop_excess_lines = 5;
       },
       0, 3, 3, 5, 0, "after"},
      {"table stop2 drops its own excess",
       [](LoadRun& r) {
         // Two different amounts show which one is used: 11 - 2 = 9 lines stay, while the first
         // excess would have left 4.
         r.search.table_stop2 = word("STOP");
         r.search.table_stop_excess_lines = 7;
         r.search.table_stop2_excess_lines = 2;
       },
       0, 9, 9, 7, 2, "after"},
      {"stop pattern1 ends the table without drops",
       [](LoadRun& r) {
         // The excess of 2 is set but not applied, because it belongs to the item's stop pattern
         // and not to this one; all 11 lines stay.
         r.search.stop_pattern1 = word("STOP");
         r.search.table_stop_excess_lines = 2;
       },
       0, 11, 11, 2, 0, "after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed even for cases that set no excess: the scan writes a raised excess back into the
    // search settings, and the next case would drop lines by it.
    run().search = SearchDef{};
    run().item = SearchItem{};
    // Stands for the line a table already holds when its scan begins; it is included in the
    // expected counts. table_line_count is not reset here, so the scan must not build on the count
    // of the case before.
    run().table_lines = TextVector{"start\n"};
    std::vector<std::string> lines;
    for (int i = 1; i <= 10; ++i) lines.push_back("row " + std::to_string(i));
    lines.push_back("STOP");
    lines.push_back("after");
    report(lines);
    c.setup(run());
    // With an empty pattern the table mode takes in every line up to a stop.
    run().cur_pattern = "";
    EXPECT_EQ(scan_report(run(), "table", 0, false), c.want_result);
    EXPECT_EQ(run().table_line_count, c.want_count);
    EXPECT_EQ(run().table_lines->size(), c.want_lines);
    EXPECT_EQ(run().search.table_stop_excess_lines, c.want_excess);
    EXPECT_EQ(run().search.table_stop2_excess_lines, c.want_excess2);
    EXPECT_EQ(next_line(), c.want_next);
  }
}

// The end of the report also drops the marked lines, though no stop was met: start and three rows
// make 4, rows 2 and 3 are dropped, and "row 1" is the last of the 2 that stay.
TEST_F(ScannerTest, TableMarkAtEndOfReportDropsMarkedLines) {
  run().table_lines = TextVector{"start\n"};
  run().search.table_stop_mark = word("row 2");
  report({"row 1", "row 2", "row 3"});
  EXPECT_EQ(scan_report(run(), "table", 0, false), -1);
  EXPECT_EQ(run().table_line_count, 2);
  EXPECT_EQ(run().table_lines->back(), "row 1\n");
}

TEST_F(ScannerTest, TableEndsAtItsLineLimit) {
  run().table_lines = TextVector{"start\n"};
  std::vector<std::string> lines;
  // More rows than the table can hold, with some to spare, so that the limit ends the scan and not
  // the end of the report.
  for (int i = 1; i <= 1400; ++i) lines.push_back("row " + std::to_string(i));
  report(lines);
  EXPECT_EQ(scan_report(run(), "table", 0, false), 0);
  // The start line and rows 1 to 1300 are 1301 entries, one more than the count. Code that walks
  // the table must go by the count, not by the size of the list.
  EXPECT_EQ(run().table_line_count, kMaxTableLines);
  // The line past the limit stays in the list, outside the count.
  ASSERT_EQ(run().table_lines->size(), size_t{kMaxTableLines + 1});
  EXPECT_EQ(run().table_lines->back(), "row 1300\n");
  EXPECT_EQ(next_line(), "row 1301");
}

TEST_F(ScannerTest, TableLineThatCannotBeAddedIsLoggedAndNotCounted) {
  std::string log_path = dir_.file("run.log");
  run().log_file = std::fopen(log_path.c_str(), "w");
  ASSERT_NE(run().log_file, nullptr);
  run().search.search_object_name = "tbl";
  // Without a list there is nothing to add to, so each line takes the error path. The scan still
  // reads on to the end, and the count stays at 1.
  run().table_lines.reset();
  report({"row 1", "row 2"});
  EXPECT_EQ(scan_report(run(), "table", 0, false), -1);
  EXPECT_EQ(run().table_line_count, 1);
  // Closed before the log is read, as buffered output may not be in the file until then. Clearing
  // the pointer keeps the run from using the closed stream.
  std::fclose(run().log_file);
  run().log_file = nullptr;
  std::string log = kivra::testing::read_file(log_path);
  // The logged line keeps its own newline, which is why the expected message breaks in the middle.
  EXPECT_NE(log.find("ERROR:   tbl, row 1\n, Can not add to table"), std::string::npos) << log;
}

TEST_F(ScannerTest, DropTableLines) {
  struct Case {
    const char* name;
    int lines, count, n;
    int want_count;
    size_t want_lines;
  };
  const std::vector<Case> cases = {
      {"drops the last counted lines", 6, 6, 2, 4, 4},
      {"a count below n does nothing", 3, 3, 4, 3, 3},
      {"drops inside the count, then counts the whole list", 6, 5, 2, 4, 4},
      {"zero only recounts", 6, 5, 0, 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run().table_lines = TextVector{};
    for (int i = 0; i < c.lines; ++i) run().table_lines->push_back(std::to_string(i));
    run().table_line_count = c.count;
    drop_table_lines(run(), c.n);
    EXPECT_EQ(run().table_line_count, c.want_count);
    EXPECT_EQ(run().table_lines->size(), c.want_lines);
  }
  // With the count inside the list, the line past the count survives.
  run().table_lines = TextVector{"0", "1", "2", "3"};
  // The count of 3 covers "0", "1" and "2". Dropping one removes "2", and "3", which lies outside
  // the count, moves up.
  run().table_line_count = 3;
  drop_table_lines(run(), 1);
  EXPECT_EQ(*run().table_lines, (TextVector{"0", "1", "3"}));
}

// One report tells the kinds apart. Kind 0 with limit 2 gives -2 on reading X, the third line,
// although X would match. Kind 1 with limit 1 gives 0 at STOP, the second line; if the limit
// applied, it would be -2.
TEST_F(ScannerTest, ScanForPatternChoosesTheModeByKind) {
  struct Case {
    const char* name;
    int kind;
    int limit;
    int want;
    std::string want_next;
  };
  // "STOP" closes only the second start mode; the line limit binds start modes only.
  const std::vector<Case> cases = {
      {"kind 0 is the start mode with its limit", 0, 2, -2, "b"},
      {"kind 0 passes stop pattern1", 0, 0, 1, "b"},
      {"kind 2 ends at stop pattern1", 2, 0, 0, "X"},
      {"any other kind is plain without a limit", 1, 1, 0, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run().search = SearchDef{};
    run().search.stop_pattern1 = word("STOP");
    report({"a", "STOP", "X", "b"});
    // The function searches for the pattern it is given, and the run's own pattern must come back
    // unchanged.
    run().cur_pattern = "kept";
    // A value that no report position has, so a call that does not set pos fails the comparison
    // below.
    int64_t pos = -7;
    EXPECT_EQ(scan_for_pattern(run(), word("X"), c.kind, false, pos, c.limit), c.want);
    // Compared before next_line(), which moves the position.
    EXPECT_EQ(pos, run().report_file.tell());
    EXPECT_EQ(run().cur_pattern, "kept");
    EXPECT_EQ(next_line(), c.want_next);
  }
}

TEST_F(ScannerTest, PageBreakCodes) {
  // 12 is the form feed, 49 is '1' and 65 is 'A'. The 'A' stands behind the end mark and must not
  // count.
  run().page_break_chars = {12, -2, 49, kPageBreakEnd, 65};
  EXPECT_TRUE(is_page_break_line(run(), '\f'));
  EXPECT_TRUE(is_page_break_line(run(), '\xFE'));  // compared as a signed byte
  EXPECT_TRUE(is_page_break_line(run(), '1'));
  EXPECT_FALSE(is_page_break_line(run(), 'A'));  // after the end mark
  EXPECT_FALSE(is_page_break_line(run(), ' '));
  // Ten codes at most are looked at.
  for (int i = 0; i < 11; ++i) run().page_break_chars[i] = 100 + i;
  // The loop also overwrote the end mark, so only the limit of ten ends the search: 109 is at
  // index 9, the tenth code, and 110 at index 10 is no longer looked at.
  EXPECT_TRUE(is_page_break_line(run(), static_cast<char>(109)));
  EXPECT_FALSE(is_page_break_line(run(), static_cast<char>(110)));
}

// White space must really follow the name; the end of the text does not stand in for it. So "X S1"
// fails where "X S1" with its newline passes.
TEST(LineHasStream, AnyOccurrenceFollowedByWhiteSpace) {
  struct Case {
    std::string line, text;
    bool want;
  };
  const std::vector<Case> cases = {
      {"X S1 y\n", "S1", true},
      {"X S1\n", "S1", true},
      {"X S1\tz", "S1", true},
      {"X S1", "S1", false},
      {"X S1x S1 \n", "S1", true},  // a later occurrence counts
      {"STREAM ID  S12  S1\n", "S1", true},
      {"STREAM ID  S12  S1", "S1", false},
      {"X S1x S1", "S1", false},
      {"X S2 \n", "S1", false},
      {std::string("X\0S1 \n", 6), "S1", false},  // the text ends at a NUL
      {" X\n", "", true},                         // an empty name: the line's start only
      {"X Y\n", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(line_has_stream(c.line, c.text), c.want) << c.line;
}

// ---- Limits ------------------------------------------------------------------

TEST_F(ScannerTest, OverlongPatternsNeverMatch) {
  // The quoted word has 6 characters and each padding element adds 3, so the pattern grows to
  // 1026. The padding only skips blanks, so it is the length that keeps the pattern from matching:
  // the scan passes the STOP line and finds X.
  std::string long_stop = word("STOP");
  while (long_stop.size() < 1024) long_stop += "\nMS";
  report({"STOP", "X", "b"});
  run().search.stop_pattern1 = long_stop;
  run().cur_pattern = word("X");
  EXPECT_EQ(scan_report(run(), "first", 0, false), 1);
  EXPECT_EQ(next_line(), "b");

  std::string long_search = word("X");
  while (long_search.size() < 1024) long_search += "\nMS";
  // Both lines would match the short pattern. A result of -1 shows that the overlong one found
  // neither, and that it is no error of its own kind.
  report({"X", "X"});
  run().search = SearchDef{};
  run().cur_pattern = long_search;
  EXPECT_EQ(scan_report(run(), "first", 0, false), -1);
}

// The explicit lengths keep the NULs in the text; a plain literal would be cut at the first one.
// Lines are split at newlines only, so "X here" is still read as a line of its own.
TEST_F(ScannerTest, NulBytesInTheReportLoseNoLines) {
  std::string text = std::string("a\0X\n", 4) + std::string("\0\0\n", 3) + "X here\nb\n";
  ASSERT_TRUE(run().report_file.open(dir_.write("report.txt", text)));
  run().cur_pattern = word("X");
  EXPECT_EQ(scan_report(run(), "first", 0, false), 1);
  EXPECT_EQ(run().cur_line, "X here\n");
  EXPECT_EQ(next_line(), "b");
}

// The key test that lets a scan pass over remembered lines against the
// matcher: wherever a pattern of MS and a literal matches a line, the
// line's key may begin with the literal's; for literals of up to four
// characters the two say the same.
TEST(LeadKey, AgreesWithTheMatcherOnLeadingLiterals) {
  // As long as the longest piece the reader delivers, and without a newline: what a scan sees for
  // the front part of a long line.
  const std::string piece(1023, 'y');
  // Covers blank lines, lines shorter than the literals, NULs before and inside the word, and
  // bytes above 127 that some character sets treat as blanks. No result is written down; the
  // matcher decides what is right for each pair.
  const std::vector<std::string> lines = {"",
                                          "\n",
                                          "   \n",
                                          "\t\f\v\r \n",
                                          "ITEM\n",
                                          "ITEM",
                                          "  ITEM 5\n",
                                          "\tITEM\n",
                                          "\fITEM\n",
                                          "\f\n",
                                          "ITE\n",
                                          "ITE",
                                          "IT",
                                          "I",
                                          " ITEMS\n",
                                          "xITEM\n",
                                          "item\n",
                                          "  END OF STREAM\n",
                                          "  END\n",
                                          "  EN",
                                          std::string("IT\0EM\n", 6),
                                          std::string("  \0ITEM\n", 8),
                                          "\x85ITEM\n",
                                          "\xa0ITEM\n",
                                          piece,
                                          piece + "ITEM",
                                          std::string(1022, ' ') + "I",
                                          "ITEM\r\n",
                                          "   A\n",
                                          "A",
                                          "AB",
                                          "ABCD",
                                          "ABCDE\n"};
  // Lengths on both sides of four characters, and literals that themselves begin with a blank,
  // which the MS in front would skip.
  const std::vector<std::string> literals = {"ITEM", "ITE",   "I",     "ITEMS", "END OF STREAM",
                                             "END",  "A",     "AB",    "ABCD",  "ABCDE",
                                             "y",    "yyyyy", "\x85I", " ITEM", "\tI"};
  PatternCache cache;
  CaptureList captures;
  for (const std::string& literal : literals) {
    const std::string pattern = "MS\n\"" + literal + "\"";
    const PatternHandle handle = cache.find(pattern);
    const LeadKey key = LeadKey::of_literal(literal);
    for (const std::string& line : lines) {
      size_t end = 0;
      const bool matched = match(handle, line, captures, end) == kMatch;
      const bool may = LeadKey::of_line(line).may_begin_with(key);
      const std::string what = "literal '" + literal + "' line '" + line + "'";
      // The key may err in one direction only. A wrong yes costs one more match attempt; a wrong
      // no would make a scan pass over a line it should have found.
      if (matched) {
        EXPECT_TRUE(may) << what;
      }
      if (literal.size() <= 4) {
        EXPECT_EQ(may, matched) << what;
      }
    }
  }
}

// Scans that pass over lines through the line index, or over the lines the
// report remembers, end where, and as, the same scans of every line end: the
// same result, position, current line and stored value, over random
// reports, patterns and bounds.
TEST(ScannerAgreement, PassingOverLinesChangesNoScan) {
  TempDir dir;
  // The fixed seed repeats the same sequence of draws, so a failing round can be run again.
  std::mt19937 rng(15);
  auto pick = [&](std::initializer_list<const char*> items) {
    return std::string(items.begin()[rng() % items.size()]);
  };
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const int lines = 20 + static_cast<int>(rng() % 300);
    // The words share their beginnings (ITEM and ITEMS, STO, STOP and STREAM), so a test of the
    // leading characters meets near misses as well as hits.
    for (int i = 0; i < lines; ++i) {
      std::string line = pick({"", " ", "   ", "\f", "\t "}) +
                         pick({"ITEM", "STOP", "END", "RANGE", "STREAM", "x", "ITEMS", "STO"});
      if (rng() % 3 == 0) line += " " + std::to_string(rng() % 1000) + ".5";
      // Longer than one piece: the reader gives such a line in two parts, and the ITEM in the
      // second part stands behind y's, not at the start of anything.
      if (rng() % 50 == 0) line += std::string(1100, 'y') + " ITEM 7";
      text += line + (rng() % 6 == 0 ? "\r\n" : "\n");
    }
    // Half of the reports end in a line without a newline, where there is no line end for an index
    // to find.
    if (rng() % 2 == 0) text += "ITEM 3";
    const std::string path = dir.write("report.txt", text);
    TestRun a, b;
    for (TestRun* t : {&a, &b}) {
      t->run.object_in_memory = true;
      t->run.memory.emplace();
      ASSERT_TRUE(t->run.report_file.open(path));
    }
    b.run.report_file.set_indexing(false);
    for (int scan = 0; scan < 12; ++scan) {
      // Two of the six choices are empty and set no bound. The others come with and without MS, so
      // a blank before the word matters for some and not for others.
      auto bound = [&] {
        return pick({"", "", "MS\n\"STOP\"", "MS\n\"END\"", "\"RANGE\"", "MS\n\"RANGE\""});
      };
      // Drawn once, outside the loop over the two runs; a draw inside it would give them different
      // settings.
      const std::string stop1 = bound(), stop1a = bound(), stop2 = bound(), range = bound(),
                        item_stop = bound();
      // "#V[ETN]" has no literal in front, so it covers scans that have no leading word to pass
      // over lines by.
      const std::string pattern = pick({"MS\nITEM\nMS\n#V[N]", "MS\n\"ITEM\"\nMS\n#V[N]",
                                        "MS\n\"STREAM\"", "#V[ETN]", "MS\n\"ITEMS\""});
      const std::string mode =
          pick({"start pattern", "temp_start_pat_stop_1", "first", "continue"});
      const bool with_range = rng() % 2 == 0;
      // Either the top of the report or where the last scan ended. The position of the first run
      // serves for both, as the checks below have shown them equal.
      const int64_t from = rng() % 3 == 0 ? 0 : a.run.report_file.tell();
      for (TestRun* t : {&a, &b}) {
        LoadRun& r = t->run;
        r.search.stop_pattern1 = stop1;
        r.search.stop_pattern1a = stop1a;
        r.search.stop_pattern2 = stop2;
        r.search.range_pattern = range;
        r.item.stop_pattern = item_stop;
        r.cur_pattern = pattern;
        r.report_file.seek(from);
      }
      // A block's scans: the later ones read the lines the first one read
      // again, from memory.
      const bool block = rng() % 2 == 0;
      // Lives for this one scan setup and ends before the next. Both runs remember lines in a
      // block, so the index remains the only difference between them.
      std::optional<RememberedLines> remembered_a, remembered_b;
      if (block) {
        remembered_a.emplace(a.run.report_file, from);
        remembered_b.emplace(b.run.report_file, from);
      }
      // The first pass reads from the file, the two after it go over the same lines from memory
      // and must give the same again.
      for (int again = 0; again < (block ? 3 : 1); ++again) {
        for (TestRun* t : {&a, &b}) t->run.report_file.seek(from);
        const int got_a = scan_report(a.run, mode, 0, with_range);
        const int got_b = scan_report(b.run, mode, 0, with_range);
        const std::string what = "round " + std::to_string(round) + " scan " +
                                 std::to_string(scan) + " again " + std::to_string(again) +
                                 " mode " + mode + " pattern " + pattern;
        // Equal results are not enough: a line passed over wrongly can leave the code the same but
        // shows in the position, the start of the last line or the current line.
        ASSERT_EQ(got_a, got_b) << what;
        ASSERT_EQ(a.run.report_file.tell(), b.run.report_file.tell()) << what;
        ASSERT_EQ(a.run.report_file.last_line_start(), b.run.report_file.last_line_start()) << what;
        ASSERT_EQ(a.run.cur_line, b.run.cur_line) << what;
        ASSERT_EQ(a.run.line_pos, b.run.line_pos) << what;
        // The stores are not emptied between scans, so a capture that goes wrong in one run can
        // still show in later scans. Null means that nothing was stored yet.
        const std::string* va = a.run.memory->get("#V");
        const std::string* vb = b.run.memory->get("#V");
        ASSERT_EQ(va ? *va : "<absent>", vb ? *vb : "<absent>") << what;
      }
    }
  }
}

}  // namespace
}  // namespace kivra
