#include "table/column_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/table_env.h"

namespace kivra {
namespace {

using testing::TestTableEnv;

constexpr const char* kTwoBlanks = "\"  \"";

// The ranges as "[start,end] ..." in column order.
std::string ranges_of(const ColumnLayout& l) {
  std::string out;
  for (int c = 0; c < l.column_count; ++c) {
    if (c > 0) out += ' ';
    out += '[' + std::to_string(l.start[c]) + ',' + std::to_string(l.end[c]) + ']';
  }
  return out;
}

struct Case {
  const char* name;
  std::string header;
  std::vector<std::string> rows;  // the table's lines after the header
  ColumnOptions options;
  std::string ranges;
  ColumnLayoutResult result = ColumnLayoutResult::kJustified;
};

ColumnOptions flag(const char* table_flag, int correction = 0, int strict = 1) {
  ColumnOptions o;
  o.column_delimiter = kTwoBlanks;
  o.table_flag = table_flag;
  o.justify_correction = correction;
  o.strict_justify = strict;
  return o;
}

void check(const Case& c, TestTableEnv& env, ColumnLayout& layout) {
  SCOPED_TRACE(c.name);
  std::vector<std::string> lines = {c.header};
  lines.insert(lines.end(), c.rows.begin(), c.rows.end());
  EXPECT_EQ(locate_table_columns(env, c.header, lines, c.options, layout), c.result);
  EXPECT_EQ(ranges_of(layout), c.ranges);
}

// Name at 0-3, Stream1 at 6-12, Stream2 at 15-21, the line end at 22.
const std::string kStreams = "Name  Stream1  Stream2\n";
// Item at 0-3, Flow at 10-13, Temp at 18-21.
const std::string kItems = "Item      Flow    Temp\n";

TEST(ColumnLayout, JustificationsGiveTheColumnRanges) {
  ColumnOptions skipping = flag("center justified");
  skipping.skip_justify = "\"x\"";
  ColumnOptions stopping = flag("center justified");
  stopping.stop_justify = "\"x\"";
  const Case cases[] = {
      {"label ranges",
       kStreams,
       {},
       flag(""),
       "[0,3] [6,12] [15,22]",
       ColumnLayoutResult::kLabelRanges},
      {"unknown flag",
       kStreams,
       {},
       flag("Left justified"),
       "[0,3] [6,12] [15,22]",
       ColumnLayoutResult::kLabelRanges},
      {"left", kStreams, {}, flag("left justified"), "[0,5] [6,14] [15,1023]"},
      // Column 1 borrows the width of column 2 and cuts into column 0.
      {"right", kStreams, {}, flag("right justified"), "[0,2] [3,12] [13,1023]"},
      {"right, two columns", "Name  Flow\n", {}, flag("right justified"), "[0,3] [4,1023]"},
      {"one label, left", "Name\n", {}, flag("left justified"), "[0,1023]"},
      {"one label, right", "Name\n", {}, flag("right justified"), "[0,1023]"},
      {"one label, center", "Name\n", {"Name value\n"}, flag("center justified"), "[0,1023]"},
      {"left, corrected", kStreams, {}, flag("left justified", 2), "[0,5] [8,16] [17,1025]"},
      {"right, corrected", kStreams, {}, flag("right justified", 1), "[0,2] [4,13] [14,1024]"},
      {"no flag, no correction",
       kStreams,
       {},
       flag("", 2),
       "[0,3] [6,12] [15,22]",
       ColumnLayoutResult::kLabelRanges},
      // Values wider than their labels widen the columns on both sides.
      {"center",
       kItems,
       {"x       123.45   300.1\n"},
       flag("center justified"),
       "[0,7] [8,13] [17,1023]"},
      {"center, later lines widen further",
       kItems,
       {"x        23.45   300.1\n", "x       123.45  1300.1\n"},
       flag("center justified"),
       "[0,7] [8,13] [16,1023]"},
      // A value that would reach its neighbour changes nothing on its line.
      {"center, touching line",
       kItems,
       {"x        1234567890123\n"},
       flag("center justified"),
       "[0,9] [10,13] [18,1023]"},
      // Too short to reach column n - strict justify (2 here).
      {"center, short line",
       kItems,
       {"x       123.45\n"},
       flag("center justified"),
       "[0,9] [10,13] [18,1023]"},
      {"center, skipped line",
       kItems,
       {"x       123.45   300.1\n"},
       skipping,
       "[0,9] [10,13] [18,1023]"},
      {"center, stopped",
       kItems,
       {"x       123.45   300.1\n"},
       stopping,
       "[0,9] [10,13] [18,1023]"},
      {"center, corrected",
       kItems,
       {"x       123.45   300.1\n"},
       flag("center justified", -1),
       "[0,7] [7,12] [16,1022]"},
      {"no label", "    \n", {}, flag("left justified"), ""},
      {"no label, center", "\n", {"x  1\n"}, flag("center justified", 3), ""},
  };
  for (const Case& c : cases) {
    TestTableEnv env;
    ColumnLayout layout;
    check(c, env, layout);
    EXPECT_TRUE(env.log.empty());
  }
}

TEST(ColumnLayout, LabelsAreSplitByTheDelimiter) {
  struct LabelCase {
    const char* header;
    const char* delimiter;
    std::vector<std::string> labels;
    std::string ranges;
  };
  const LabelCase cases[] = {
      {"Name  Stream1  Stream2\n",
       "\"  \"",
       {"Name", "Stream1", "Stream2"},
       "[0,3] [6,12] [15,22]"},
      // Blanks before the first label are skipped; blanks after the last trimmed.
      {"  A  B   \n", "\"  \"", {"A", "B"}, "[2,2] [5,9]"},
      // One blank inside a label does not split it.
      {"Mass flow  Temp\n", "\"  \"", {"Mass flow", "Temp"}, "[0,8] [11,15]"},
      // Other delimiters begin the next label; blanks before them end a label.
      {"A |B |C\n", "\"|\"", {"A ", "|B ", "|C"}, "[0,1] [2,4] [5,7]"},
      {"|A|B\n", "\"|\"", {"|A", "|B"}, "[0,1] [2,4]"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.header);
    TestTableEnv env;
    ColumnOptions o = flag("");
    o.column_delimiter = c.delimiter;
    ColumnLayout layout;
    locate_table_columns(env, c.header, std::vector<std::string>{c.header}, o, layout);
    EXPECT_EQ(std::vector<std::string>(layout.label_list().begin(), layout.label_list().end()),
              c.labels);
    EXPECT_EQ(ranges_of(layout), c.ranges);
  }
}

TEST(ColumnLayout, ADelimiterNotInQuotesEndsTheRun) {
  for (const char* delimiter : {"  ", "", "\"", "\"  ", "  \""}) {
    TestTableEnv env;
    ColumnOptions o = flag("left justified");
    o.column_delimiter = delimiter;
    ColumnLayout layout;
    EXPECT_EQ(locate_table_columns(env, kStreams, std::vector<std::string>{kStreams}, o, layout),
              ColumnLayoutResult::kDelimiterNotQuoted)
        << delimiter;
    EXPECT_EQ(env.log, std::vector<std::string>{"AF_Error: Column delimiter not in quotes"});
  }
}

TEST(ColumnLayout, LabelsBeyondThirtyAreDroppedWithAWarning) {
  std::string header;
  for (int i = 0; i < 32; ++i) header += "C" + std::to_string(i) + "  ";
  header += "\n";
  TestTableEnv env;
  ColumnLayout layout;
  locate_table_columns(env, header, std::vector<std::string>{header}, flag("left justified"),
                       layout);
  ASSERT_EQ(layout.column_count, 30);
  EXPECT_EQ(layout.labels[29], "C29");
  EXPECT_EQ(layout.end[29], 1023);
  ASSERT_EQ(env.log.size(), 1u);
  EXPECT_EQ(env.log[0].rfind("WARNING: tables, Table header has more than 30 column labels", 0), 0u)
      << env.log[0];
  // Without justification the thirtieth column ends before the dropped ones.
  locate_table_columns(env, header, std::vector<std::string>{header}, flag(""), layout);
  EXPECT_EQ(layout.end[29], layout.start[29] + 2);
}

TEST(ColumnLayout, ALabelKeepsItsFirst99Characters) {
  const std::string header = "Name  " + std::string(120, 'L') + "\n";
  TestTableEnv env;
  ColumnLayout layout;
  locate_table_columns(env, header, std::vector<std::string>{header}, flag(""), layout);
  ASSERT_EQ(layout.column_count, 2);
  EXPECT_EQ(layout.labels[1], std::string(99, 'L'));
  EXPECT_EQ(layout.end[1], 126);
}

TEST(ColumnLayout, CutCellTakesTheColumnsRangeOfTheLine) {
  ColumnLayout layout;
  layout.column_count = 3;
  layout.start = {0, 6, 15};
  layout.end = {5, 14, 1023};
  struct CellCase {
    const char* line;
    int column;
    const char* cell;
  };
  const CellCase cases[] = {
      {"Flow   12.5     300\n", 0, "Flow"},
      {"Flow   12.5     300\n", 1, "12.5"},
      {"Flow   12.5     300\n", 2, "300"},  // the line end is no part of the cell
      {"Flow   12.5\n", 2, ""},             // shorter than the column's start
      {"Flow   12.5", 1, "12.5"},
      {"Flow   12345678901234\n", 1, "12345678"},
      {"", 0, ""},
  };
  for (const CellCase& c : cases) EXPECT_EQ(cut_cell(c.line, layout, c.column), c.cell) << c.line;
}

// Former bugs.

// Center justification moved a start left over the characters past the end
// of a line shorter than the column (stale buffer contents).
TEST(ColumnLayout, CenterJustificationStopsAtTheEndOfAShortLine) {
  const Case c = {"short line",
                  kItems,
                  {"x       123.45\n"},
                  flag("center justified", 0, 2),
                  "[0,7] [8,13] [18,1023]"};
  TestTableEnv env;
  ColumnLayout layout;
  check(c, env, layout);
}

// Right justification's borrowed width and a negative correction made
// starts negative; a start now stops at 0 (the column before is then empty).
TEST(ColumnLayout, StartsNeverGoBelowZero) {
  const Case cases[] = {
      {"wide second column",
       "A  B  CCCCCCCCCCCC\n",
       {},
       flag("right justified"),
       "[0,-1] [0,3] [4,1023]"},
      {"negative correction", kStreams, {}, flag("left justified", -10), "[0,5] [0,4] [5,1013]"},
  };
  for (const Case& c : cases) {
    TestTableEnv env;
    ColumnLayout layout;
    check(c, env, layout);
  }
}

}  // namespace
}  // namespace kivra
