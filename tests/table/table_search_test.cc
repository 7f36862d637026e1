// The tabular search driver through whole loads: the table start search,
// the table's collection, the item-model list, iterate searches and the
// final saves.
#include "table/table_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table_load_fixture.h"

namespace kivra {
namespace {

using testing::Objects;
using testing::pat;
using testing::Slots;
using testing::TableLoadTest;

const char* kItems =
    "REPORT\n"
    "  NAME        VALUE\n"
    "  ITEM A      1.5\n"
    "  ITEM B      2.5\n"
    "  ITEM C      3.5\n"
    " END\n";

// A simple search taking #T from the VALUE cell of the row TEMP.
const Slots kTemp = {{"search type", "simple"},
                     {"column label", "VALUE"},
                     {"search pattern", pat({"MS", "\"TEMP\""})},
                     {"cell pattern", "#T[N]"}};

// A simple search whose refiner takes #T from every ITEM row's VALUE cell,
// and #ID from the row.
const Objects kItemObjects = {{"item",
                               {{"search type", "simple"},
                                {"column number", "1"},
                                {"search pattern", pat({"MS", "\"ITEM\"", "MS", "#ID[ETN]", "MS"})},
                                {"search refiner objects", "value"}}},
                              {"value", {{"column number", "1"}, {"cell pattern", "#T[N]"}}}};

// A list-format nested search appending the VALUE cells to the owner's "v".
const Slots kValues = {{"search type", "nested"},
                       {"column number", "1"},
                       {"special nested format", "list"},
                       {"nested list reference", "v"}};

class TableSearchTest : public TableLoadTest {};

TEST_F(TableSearchTest, MissingTableIsLoggedAndSavesNothing) {
  load_tables("REPORT\n  TEMP  1.5\n", {{{"object name", "\"UNIT1\""}, {"search object", "temp"}}},
              {{"temp", kTemp}});
  EXPECT_EQ(lines_ending(" 4 Table search not found"), 1);
  EXPECT_NE(log().find("ERROR:   search1, Table start pattern not found, "), std::string::npos);
  EXPECT_EQ(items(), std::vector<std::string>{});
}

struct StartCase {
  const char* what;
  const char* report;
  Slots search;
  const char* want;  // "t" of UNIT1
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class TableStartTest : public TableSearchTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(TableStartTest, TheTableIsTheOneTheStartSearchFinds) {
  const StartCase& c = GetParam();
  Slots search = {{"object name", "\"UNIT1\""}, {"search object", "temp"}};
  testing::set_slots(search, c.search);
  load_tables(c.report, {search}, {{"temp", kTemp}});
  EXPECT_EQ(slot("UNIT1", "t"), c.want) << log();
}

const char* kTwoTables =
    "REPORT\n"
    " OLD VALUES\n"
    "  NAME        VALUE\n"
    "  TEMP        1.5\n"
    " END\n"
    " NEW VALUES\n"
    "  NAME        VALUE\n"
    "  TEMP        2.5\n"
    " END\n";

INSTANTIATE_TEST_SUITE_P(
    Starts, TableStartTest,
    ::testing::Values(
        StartCase{"the first table start", kTwoTables, {}, "1.5"},
        StartCase{"a pre table start first",
                  kTwoTables,
                  {{"pre table start", pat({"MS", "\"NEW\""})}},
                  "2.5"},
        StartCase{
            "an avoided header is passed over",
            kTwoTables,
            {{"avoid header pattern", pat({"MS", "\"OLD\""})}, {"avoid header pattern size", "2"}},
            "2.5"},
        StartCase{
            "an avoid pattern further back than its size does not count",
            kTwoTables,
            {{"avoid header pattern", pat({"MS", "\"OLD\""})}, {"avoid header pattern size", "1"}},
            "1.5"},
        StartCase{"continue_start: a table start beyond the margin is not found",
                  kTwoTables,
                  {{"table search mode", "continue_start"}, {"table start margin", "1"}},
                  ""},
        StartCase{"continue_start: within the margin",
                  kTwoTables,
                  {{"table search mode", "continue_start"}, {"table start margin", "2"}},
                  "1.5"},
        StartCase{"continue_stop1: stop pattern1 before the table ends the search",
                  kTwoTables,
                  {{"table search mode", "continue_stop1"},
                   {"table start margin", "9"},
                   {"stop pattern1", pat({"MS", "\"OLD\""})}},
                  ""},
        StartCase{"a range pattern before the table ends the search",
                  kTwoTables,
                  {{"range pattern", pat({"MS", "\"OLD\""})}},
                  ""}));

TEST_F(TableSearchTest, TableIsCutAtItsLineLimit) {
  std::string report = "REPORT\n  NAME        VALUE\n";
  for (int i = 1; i <= 1400; ++i)
    report += "  R" + std::to_string(i) + "          " + std::to_string(i) + "\n";
  report += " END\n";
  load_tables(report, {{{"object name", "\"UNIT1\""}, {"search object", "values"}}},
              {{"values", kValues}});
  const std::string v = slot("UNIT1", "v");
  // 1300 lines, the header among them.
  EXPECT_EQ(std::count(v.begin(), v.end(), '\n'), 1298);
  EXPECT_TRUE(v.ends_with("\n1299")) << v.substr(v.size() - 20);
}

TEST_F(TableSearchTest, PageHeadersLeaveTheTable) {
  const char* report =
      "REPORT\n"
      "  NAME        VALUE\n"
      "  R1          1\n"
      "\f PAGE 2\n"
      "  HEADER      9\n"
      "  R2          2\n"
      " END\n";
  load_tables(report,
              {{{"object name", "\"UNIT1\""}, {"search object", "values"}, {"top skip size", "2"}}},
              {{"values", kValues}}, {{"page breaks", "12"}});
  EXPECT_EQ(slot("UNIT1", "v"), "1\n2");
}

TEST_F(TableSearchTest, ItemModelFormRunsTheObjectsOfTheOutputObjectsModel) {
  const char* report = "REPORT\n  NAME        VALUE\n  TEMP        1.5\n END\n";
  const Slots item_model = {{"object name", "\"UNIT1\""},
                            {"search object", "item model dependent\nby_model"}};
  const Slots plain = {{"object name", "\"UNIT1\""}, {"ITEM MODEL", "PUMP"}, {"search object", ""}};
  // Without an ITEM MODEL no table search object runs; the item is saved.
  load_tables(report, {item_model}, {{"temp", kTemp}, {"by_model", {{"PUMP", "temp"}}}});
  EXPECT_TRUE(has_object("UNIT1"));
  EXPECT_EQ(slot("UNIT1", "t"), "");
  // With the model written by an earlier search, the model's list runs.
  load_tables(report, {plain, item_model}, {{"temp", kTemp}, {"by_model", {{"PUMP", "temp"}}}});
  EXPECT_EQ(slot("UNIT1", "t"), "1.5");
}

TEST_F(TableSearchTest, IterateSearchSavesOneObjectPerOccurrence) {
  load_tables(kItems,
              {{{"special type", "iterate"}, {"object name", "_ID"}, {"search object", "item"}}},
              kItemObjects);
  EXPECT_EQ(items(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(values_of("B"), "2.5 ");
}

// Former bugs.

// The occurrence of an iterate search went on from where the search before
// it had left it: the second search found no fourth row and saved nothing.
TEST_F(TableSearchTest, EveryIterateSearchStartsAtTheFirstOccurrence) {
  load_tables(kItems,
              {{{"special type", "iterate"}, {"object name", "_ID"}, {"search object", "item"}},
               {{"special type", "iterate"},
                {"object name", pat({"\"2-\"", "_ID"})},
                {"search object", "item"}}},
              kItemObjects);
  EXPECT_EQ(items(), (std::vector<std::string>{"A", "B", "C", "2-A", "2-B", "2-C"}));
}

// The result of the last simple search was kept from an earlier search: an
// iterate search of nested objects alone then succeeded at every pass and
// never ended.
TEST_F(TableSearchTest, IterateSearchOfNestedObjectsAloneEnds) {
  Objects more = kItemObjects;
  more["values"] = kValues;
  load_tables(
      kItems,
      {{{"object name", "\"FIRST\""}, {"search object", "item"}},
       {{"special type", "iterate"}, {"object name", "\"SECOND\""}, {"search object", "values"}}},
      more);
  EXPECT_TRUE(has_object("FIRST"));
  EXPECT_FALSE(has_object("SECOND"));
}

}  // namespace
}  // namespace kivra
