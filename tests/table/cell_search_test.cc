#include "table/cell_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/table_env.h"

namespace kivra {
namespace {

using testing::TestTableEnv;

// The columns Key [0,5], Val [6,11] and Unit [12,1023].
class CellSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set_variable("#K", "old"); }

  void table(std::vector<std::string> rows) {
    lines_ = {"Key   Val   Unit\n"};
    for (std::string& r : rows) lines_.push_back(r + "\n");
    ColumnOptions o;
    o.column_delimiter = "\"  \"";
    o.table_flag = "left justified";
    ASSERT_EQ(locate_table_columns(env_, lines_[0], lines_, o, layout_),
              ColumnLayoutResult::kJustified);
  }
  // Loads a table search object of the given slots (column Val unless set).
  void load(TestTableEnv::Object slots) {
    slots.emplace("column label", "Val");
    env_.spec["t"] = slots;
    ASSERT_EQ(load_table_search_object(env_, "t", ColumnLabelForm::kAsWritten, layout_.label_list(),
                                       object_),
              1);
  }
  int search(int occurrence) {
    return run_simple_table_search(env_, lines_, layout_, object_, occurrence);
  }

  TestTableEnv env_;
  std::vector<std::string> lines_;
  ColumnLayout layout_;
  TableSearchObject object_;
};

const std::vector<std::string> kRows = {
    "x     1     a",  // 1
    "x     2     b",  // 2
    "ROW   3     c",  // 3
    "x     4     d",  // 4
    "ROW   5     e",  // 5
    "STOP  6     f",  // 6
    "x     7     g",  // 7
    "x     8     h",  // 8
    "ROW   9     i",  // 9
    "END   10    j",  // 10
};

TEST_F(CellSearchTest, OccurrencePicksTheMatchingRow) {
  struct Case {
    const char* start;
    const char* search;
    const char* cell;
    int occurrence;
    int result;
    const char* k;  // #K after the search (from the row)
    const char* v;  // #V after the caller stores the last captures
  };
  const Case cases[] = {
      {"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 0, 0, "3", "3"},
      {"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 1, 0, "5", "5"},
      {"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 2, 0, "9", "9"},
      // Fewer matches: the row's variables are reset.
      {"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 3, 0, " ", ""},
      // The search begins after the start line.
      {"\"STOP\"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 0, 0, "9", "9"},
      {"\"STOP\"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 1, 0, " ", ""},
      {"\"NONE\"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 0, 0, "old", ""},
      // The header is never tested.
      {"", "\"Key\"\nMS\n#K[T]", "#V[N]", 0, 0, " ", ""},
      // A cell that does not fit its pattern gives the matcher's result.
      {"", "\"ROW\"\nMS\n#K[N]", "#V[T]", 0, -2, "3", " "},
      {"", "\"ROW\"\nMS\n#K[N]", "", 0, 0, "3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " | " + c.search + " | " + c.cell + " | " +
                 std::to_string(c.occurrence));
    SetUp();
    env_.set_variable("#V", "");
    table(kRows);
    load({{"search type", "simple"},
          {"start pattern", c.start},
          {"search pattern", c.search},
          {"cell pattern", c.cell}});
    EXPECT_EQ(search(c.occurrence), c.result);
    env_.store_captures('c');
    EXPECT_EQ(env_.variable("#K"), c.k);
    EXPECT_EQ(env_.variable("#V"), c.v);
  }
}

// The rows an earlier search of the same table found give what scanning
// them gives: the result, the variables, and the captures left for the
// caller to store.
TEST_F(CellSearchTest, RememberedRowsGiveTheResultsOfAScan) {
  struct Case {
    const char* start;
    const char* search;
    const char* cell;
    int occurrence;
  };
  const Case cases[] = {
      {"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 0},
      {"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 2},
      {"", "\"ROW\"\nMS\n#K[N]", "#V[N]", 3},  // fewer matches
      {"\"STOP\"\nMS\n#S[N]", "\"ROW\"\nMS\n#K[N]", "#V[N]", 0},
      {"\"STOP\"\nMS\n#S[N]", "\"ROW\"\nMS\n#K[N]", "#V[N]", 1},
      {"\"NONE\"", "\"ROW\"", "#V[N]", 0},
      {"\"END\"", "\"ROW\"", "#V[N]", 0},  // no line after the start line
      // Every attempt fails after a capture: the caller stores the last one's.
      {"", "#K[T]\nMS\n\"NOPE\"", "#V[N]", 0},
      {"", "\"ROW\"\nMS\n#K[N]", "#V[T]", 1},
  };
  table(kRows);
  TableRowMemo rows;  // one for the whole table, as its passes share it
  auto run = [&](const Case& c, TableRowMemo* memo) {
    for (const char* v : {"#K", "#V", "#S"}) env_.set_variable(v, "-");
    load({{"search type", "simple"},
          {"start pattern", c.start},
          {"search pattern", c.search},
          {"cell pattern", c.cell}});
    const int result = run_simple_table_search(env_, lines_, layout_, object_, c.occurrence, memo);
    env_.store_captures('c');
    return std::to_string(result) + " K=" + env_.variable("#K") + " V=" + env_.variable("#V") +
           " S=" + env_.variable("#S");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " | " + c.search + " | " + std::to_string(c.occurrence));
    const std::string scanned = run(c, nullptr);
    EXPECT_EQ(run(c, &rows), scanned);
    EXPECT_EQ(run(c, &rows), scanned);
  }
  EXPECT_EQ(rows.find("\"ROW\"\nMS\n#K[N]", 1, 2), 9);
  EXPECT_EQ(rows.find("\"ROW\"\nMS\n#K[N]", 1, 3), -1);
  EXPECT_EQ(rows.find("\"ROW\"\nMS\n#K[N]", 1, 4), TableRowMemo::kUnknown);
}

TEST_F(CellSearchTest, StartLineCapturesAreStored) {
  table(kRows);
  load({{"search type", "simple"},
        {"start pattern", "\"STOP\"\nMS\n#S[N]"},
        {"search pattern", "\"ROW\""},
        {"cell pattern", "#V[N]"}});
  EXPECT_EQ(search(0), 0);
  EXPECT_EQ(env_.variable("#S"), "6");
}

// Refiner objects: each takes its cell from its own column and its own line
// below the found row (line 3), above the stop refiner line (line 6).
TEST_F(CellSearchTest, RefinersCaptureFromTheirLinesAboveTheStopRefinerLine) {
  env_.spec["r0"] = {{"column label", "Val"}, {"line offset", "0"}, {"cell pattern", "#A[N]"}};
  env_.spec["r1"] = {{"column number", "2"}, {"line offset", "1"}, {"cell pattern", "#B[T]"}};
  env_.spec["r5"] = {{"column label", "Val"}, {"line offset", "5"}, {"cell pattern", "#C[N]"}};
  env_.spec["far"] = {{"column label", "Val"}, {"line offset", "50"}, {"cell pattern", "#C[N]"}};
  env_.spec["bad"] = {{"column label", "Val"}, {"line offset", "x"}, {"cell pattern", "#C[N]"}};
  env_.spec["nope"] = {{"column label", "Value"}, {"cell pattern", "#C[N]"}};
  env_.spec["text"] = {{"column label", "Val"}, {"cell pattern", "#C[T]"}};
  struct Case {
    const char* refiners;
    const char* stop;
    const char* a;
    const char* b;
    const char* c;
    size_t entries;
  };
  const Case cases[] = {
      {"r0\nr1\nr5\n", "\"STOP\"", "3", "d", "-", 0},
      {"r0\nr1\nr5\n", "", "3", "d", "8", 0},
      {"r5\nr0", "\"END\"", "3", "-", "8", 0},
      {"far\nr0\n", "", "3", "-", "-", 0},
      {"bad\nnope\nr1\n", "", "-", "d", "-", 2},
      {"text\n", "", "-", "-", " ", 0},  // a cell that does not fit leaves its variables reset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refiners) + " | " + c.stop);
    for (const char* v : {"#A", "#B", "#C"}) env_.set_variable(v, "-");
    env_.log.clear();
    table(kRows);
    load({{"search type", "simple"},
          {"search pattern", "\"ROW\""},
          {"cell pattern", "#V[N]"},
          {"search refiner objects", c.refiners},
          {"stop refiner pattern", c.stop}});
    EXPECT_EQ(search(0), 1);
    EXPECT_EQ(env_.variable("#A"), c.a);
    EXPECT_EQ(env_.variable("#B"), c.b);
    EXPECT_EQ(env_.variable("#C"), c.c);
    EXPECT_EQ(env_.log.size(), c.entries);
    EXPECT_EQ(object_.refiner_objects, c.refiners);  // whole again for the next pass
  }
}

TEST_F(CellSearchTest, RefinersRunOnlyWhenTheRowIsFound) {
  env_.spec["r0"] = {{"column label", "Val"}, {"cell pattern", "#A[N]"}};
  table(kRows);
  load({{"search type", "simple"},
        {"search pattern", "\"ROW\""},
        {"search refiner objects", "r0\n"}});
  EXPECT_EQ(search(3), 0);
  EXPECT_EQ(search(2), 1);
  EXPECT_EQ(env_.variable("#A"), "9");
}

// A scroll walks down from the found row while the rows fit.
const std::vector<std::string> kScrollRows = {
    "HEAD  0     z",  // 1
    "R1    1     a",  // 2
    "R2    2     b",  // 3
    "R3    3     c",  // 4
    "R4    x     d",  // 5: the cell does not fit
    "Q5    5     e",  // 6: the row does not fit
};

TEST_F(CellSearchTest, ScrollsStoreTheRowsBelowTheFoundRow) {
  struct Case {
    const char* name;
    const char* type;
    const char* limit;
    const char* stop;
    int rows;  // table rows kept
    int result;
    const char* v;  // from the cells
    const char* w;  // from the rows
  };
  const Case cases[] = {
      // "scroll" appends every row's values; R4's row values are stored
      // before its cell fails.
      {"scroll", "scroll", "", "", 6, 1, " \n0\n1\n2\n3", " \n1\n2\n3\n4"},
      {"scroll to the last line", "scroll", "", "", 4, 0, " \n0\n1\n2\n3", " \n1\n2\n3"},
      {"scroll, stop line", "scroll", "", "\"R3\"", 6, 1, " \n0\n1\n2", " \n1\n2"},
      {"line num 3", "scroll line num", "3", "", 6, 1, "3", "3"},
      {"line num 2", "scroll line num", "2", "", 6, 1, "2", "2"},
      {"line num 1", "scroll line num", "1", "", 6, 1, "1", "1"},
      {"line num 0", "scroll line num", "0", "", 6, 1, "1", "1"},
      {"line num beyond the rows", "scroll line num", "10", "", 6, 1, "3", "4"},
      {"line num to the last line", "scroll line num", "10", "", 3, 0, "2", "2"},
      {"line num, stop line", "scroll line num", "10", "\"R1\"", 6, 1, "0", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_.set_variable("#V", "old");
    env_.set_variable("#W", "old");
    table({kScrollRows.begin(), kScrollRows.begin() + c.rows});
    load({{"search type", c.type},
          {"search pattern", "\"HEAD\""},
          {"cell pattern", "#V[N]"},
          {"scroll pattern", "\"R\"\n#W[N]"},
          {"scroll cell pattern", "#V[N]"},
          {"scroll line num", c.limit},
          {"stop pattern", c.stop}});
    EXPECT_EQ(search(0), c.result);
    EXPECT_EQ(env_.variable("#V"), c.v);
    EXPECT_EQ(env_.variable("#W"), c.w);
  }
}

TEST_F(CellSearchTest, AScrollWhoseFoundCellDoesNotFitDoesNotScroll) {
  env_.set_variable("#W", "old");
  table(kScrollRows);
  load({{"search type", "scroll"},
        {"search pattern", "\"HEAD\""},
        {"cell pattern", "#V[T]"},
        {"scroll pattern", "\"R\"\n#W[N]"},
        {"scroll cell pattern", "#V[N]"}});
  EXPECT_EQ(search(0), -2);
  EXPECT_EQ(env_.variable("#W"), " ");
}

TEST_F(CellSearchTest, ARowShorterThanTheColumnGivesAnEmptyCell) {
  table({"ROW", "ROW   7"});
  load({{"search type", "simple"}, {"search pattern", "\"ROW\""}, {"cell pattern", "#V[N]"}});
  EXPECT_EQ(search(0), -2);
  EXPECT_EQ(search(1), 0);
}

}  // namespace
}  // namespace kivra
