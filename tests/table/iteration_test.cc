// Stream and equipment iterations through whole loads: tables whose columns
// or blocks are headed by the names of "stream_list" and "_equipment_".
#include "table/iteration.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "spec/search_object.h"
#include "table/table_load_fixture.h"

namespace kivra {
namespace {

using testing::LoadFixture;
using testing::members_of;
using testing::Objects;
using testing::pat;
using testing::Slots;
using testing::TableLoadTest;

const char* kStreamColumns =
    "REPORT\n"
    " STREAM SUMMARY\n"
    "  NAME        S1        S2        S3\n"
    "  TEMP        10.5      20.5      30.5\n"
    "  PRES        1.5       2.5       3.5\n"
    " END OF SUMMARY\n";

const char* kStreamBlocks =
    "REPORT\n"
    " PROPERTIES OF STREAM S1\n"
    "  NAME        S1\n"
    "  TEMP        10.5\n"
    "  PRES        1.5\n"
    " END\n"
    " PROPERTIES OF STREAM S2\n"
    "  NAME        S2\n"
    "  TEMP        20.5\n"
    "  PRES        2.5\n"
    " END\n"
    " PROPERTIES OF STREAM S3\n"
    "  NAME        S3\n"
    "  TEMP        30.5\n"
    "  PRES        3.5\n"
    " END\n";

const char* kEquipmentColumns =
    "REPORT\n"
    " EQUIPMENT SUMMARY\n"
    "  NAME        E1        E2\n"
    "  TEMP        5.5       6.5\n"
    "  PRES        7.5       8.5\n"
    " END\n";

// Table search objects reading TEMP into #T and PRES into #P from the column
// labelled `label`.
Objects cell_objects(const std::string& label) {
  return {{"temp",
           {{"search type", "simple"},
            {"column label", label},
            {"search pattern", pat({"MS", "\"TEMP\""})},
            {"cell pattern", "#T[N]"}}},
          {"pres",
           {{"search type", "simple"},
            {"column label", label},
            {"search pattern", pat({"MS", "\"PRES\""})},
            {"cell pattern", "#P[N]"}}}};
}

Slots stream_search(const Slots& extra = {}) {
  Slots s = {
      {"special type", "stream"}, {"object name", "_STREAM"}, {"search object", "temp\npres"}};
  testing::set_slots(s, extra);
  return s;
}

Slots equipment_search(const Slots& extra = {}) {
  Slots s = {
      {"special type", "equipment"}, {"object name", "_EQUIP"}, {"search object", "temp\npres"}};
  testing::set_slots(s, extra);
  return s;
}

class IterationTest : public TableLoadTest {
 protected:
  void load_streams(const std::string& report, const Slots& list,
                    const std::vector<Slots>& searches) {
    Objects more = cell_objects("_STREAM");
    more["stream_list"] = list;
    load_tables(report, searches, more);
  }
};

struct StreamCase {
  const char* what;
  const char* report;
  Slots list;
  Slots search;
  std::map<std::string, std::string> want;  // item -> "t p"
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class StreamIterationTest : public IterationTest,
                            public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamIterationTest, EveryListedStreamGetsItsColumnsValues) {
  const StreamCase& c = GetParam();
  load_streams(c.report, c.list, {stream_search(c.search)});
  std::map<std::string, std::string> got;
  for (const std::string& item : items()) got[item] = values_of(item);
  EXPECT_EQ(got, c.want) << log();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamIterationTest,
    ::testing::Values(
        StreamCase{"one table whose columns are the streams: one turn, three passes",
                   kStreamColumns,
                   members_of({"S1", "S2", "S3"}),
                   {},
                   {{"S1", "10.5 1.5"}, {"S2", "20.5 2.5"}, {"S3", "30.5 3.5"}}},
        StreamCase{"the list in another order: the first turn starts at its stream's column",
                   kStreamColumns,
                   members_of({"S2", "S3", "S1"}),
                   {},
                   {{"S1", "10.5 1.5"}, {"S2", "20.5 2.5"}, {"S3", "30.5 3.5"}}},
        StreamCase{"a column not listed is never visited; a listed stream without a table is "
                   "passed over",
                   kStreamColumns,
                   members_of({"S1", "S2", "S4"}),
                   {},
                   {{"S1", "10.5 1.5"}, {"S2", "20.5 2.5"}}},
        StreamCase{"one table per stream, found through the expanded pre table start",
                   kStreamBlocks,
                   members_of({"S3", "S1", "S2"}),
                   {{"pre table start", pat({"MS", "\"PROPERTIES OF STREAM\"", "_STREAM"})}},
                   {{"S1", "10.5 1.5"}, {"S2", "20.5 2.5"}, {"S3", "30.5 3.5"}}},
        StreamCase{"one table per stream, told apart by the stream filter alone",
                   kStreamBlocks,
                   members_of({"S2", "S3"}),
                   {},
                   {{"S2", "20.5 2.5"}, {"S3", "30.5 3.5"}}},
        StreamCase{"an empty stream list searches nothing", kStreamColumns, {}, {}, {}}));

TEST_F(IterationTest, StreamPassesShowEachStreamAndLeaveTheListWhole) {
  load_streams(kStreamColumns, members_of({"S1", "S2", "S3"}),
               {stream_search(), stream_search({{"object name", pat({"\"B-\"", "_STREAM"})}})});
  EXPECT_EQ(lines_ending(" 3 Processing stream S1"), 2);
  EXPECT_EQ(lines_ending(" 3 Processing stream S3"), 2);
  // The second search found every stream listed again.
  EXPECT_EQ(values_of("B-S3"), "30.5 3.5");
}

TEST_F(IterationTest, MissingStreamTableIsLoggedOnce) {
  load_streams(kStreamColumns, members_of({"S4"}), {stream_search()});
  EXPECT_NE(log().find("search1, Table start pattern not found, "), std::string::npos);
  EXPECT_EQ(items(), std::vector<std::string>{});
}

TEST_F(IterationTest, EquipmentItemsHandledLeaveTheListForTheRun) {
  Objects more = cell_objects("_EQUIP");
  more["_equipment_"] = members_of({"E1", "E2"});
  load_tables(kEquipmentColumns,
              {equipment_search(), equipment_search({{"object name", pat({"\"B-\"", "_EQUIP"})}})},
              more);
  EXPECT_EQ(values_of("E1"), "5.5 7.5");
  EXPECT_EQ(values_of("E2"), "6.5 8.5");
  EXPECT_EQ(values_of("B-E1"), "-");
  EXPECT_EQ(lines_ending(" 3 Processing Equipment  E2"), 1);
}

// One block per equipment item, found through "pre table start" expanded
// with the item's name (the stream filter is for streams only).
TEST_F(IterationTest, EquipmentBlocksAreFoundThroughTheExpandedPreTableStart) {
  const char* report =
      "REPORT\n"
      " UNIT E2\n"
      "  NAME        E2\n"
      "  TEMP        6.5\n"
      " END\n"
      " UNIT E1\n"
      "  NAME        E1\n"
      "  TEMP        5.5\n"
      " END\n";
  Objects more = cell_objects("_EQUIP");
  more["_equipment_"] = members_of({"E1", "E2"});
  load_tables(report,
              {equipment_search({{"pre table start", pat({"MS", "\"UNIT\"", "MS", "_EQUIP"})}})},
              more);
  EXPECT_EQ(values_of("E1"), "5.5 ");
  EXPECT_EQ(values_of("E2"), "6.5 ");
}

// The variables of one stream never reach the next: a stream whose column
// has no PRES value keeps no value of the stream before it.
TEST_F(IterationTest, VariableStoreIsEmptiedAfterEveryTurn) {
  const char* report =
      "REPORT\n"
      "  NAME        S1\n"
      "  TEMP        10.5\n"
      "  PRES        1.5\n"
      " END\n"
      "  NAME        S2\n"
      "  TEMP        20.5\n"
      " END\n";
  load_streams(report, members_of({"S1", "S2"}), {stream_search()});
  EXPECT_EQ(values_of("S1"), "10.5 1.5");
  EXPECT_EQ(values_of("S2"), "20.5 ");
}

// Former bugs.

// A stream table with a single column gave no pass and left its stream
// listed: the iteration took the same stream again for ever.
TEST_F(IterationTest, SingleColumnTableRemovesItsStream) {
  const char* report =
      "REPORT\n"
      "  NAME S1\n"
      "  TEMP 10.5\n"
      " END\n"
      "  NAME S2\n"
      "  TEMP 20.5\n"
      " END\n";
  load_streams(report, members_of({"S1", "S2"}), {stream_search()});
  EXPECT_EQ(items(), std::vector<std::string>{});
  EXPECT_NE(log().find("search1, Table has fewer than two columns, S2"), std::string::npos);
}

// A header pattern that captures #EQUIP itself made the passes handle
// another name than the turn's, which stayed listed: the same turn came back
// for ever.
TEST_F(IterationTest, TurnThatHandledNoNameRemovesItsOwn) {
  Objects more = cell_objects("_EQUIP");
  more["_equipment_"] = members_of({"E9"});
  load_tables(kEquipmentColumns,
              {equipment_search({{"embeded only header pattern",
                                  pat({"MS", "\"NAME\"", "MS", "#EQUIP[ETN]", "MS"})},
                                 {"embeded only header range", "1"}})},
              more);
  EXPECT_EQ(items(), std::vector<std::string>{"E1"}) << log();
}

// A stream whose name ends a longer name before it in the header ("S1"
// after "S12") was not seen there: the filter looked only at the first
// occurrence, its table was never found and its values were lost.
TEST_F(IterationTest, StreamAfterALongerNameHoldingItIsFound) {
  const char* report =
      "REPORT\n"
      "  NAME        S12       S1\n"
      "  TEMP        12.5      1.5\n"
      "  PRES        2.5       0.5\n"
      " END\n";
  load_streams(report, members_of({"S1", "S12"}), {stream_search()});
  EXPECT_EQ(values_of("S1"), "1.5 0.5") << log();
  EXPECT_EQ(values_of("S12"), "12.5 2.5");
  EXPECT_EQ(log().find("Table start pattern not found"), std::string::npos);
}

// The table start memory of an iteration against a rescan at every turn,
// over generated reports: stream names that hold one another (S1, S12,
// XS1), streams listed without a table, tables of streams not listed,
// repeated names, and the search modes that bound the scans.
class IterationByHandTest : public LoadFixture {
 protected:
  std::string report(std::mt19937& rng, std::vector<std::string>& listed) {
    const std::vector<std::string> pool = {"S1", "S12", "XS1", "S2", "S1A", "FEED", "S3", "P"};
    std::string r = "REPORT\n";
    std::uniform_int_distribution<int> columns(1, 4), pick(0, static_cast<int>(pool.size()) - 1),
        coin(0, 3);
    for (int table = 0; table < 12; ++table) {
      if (coin(rng) == 0) r += " AVOID\n";
      r += coin(rng) == 0 ? "  NAME    STOPHERE\n" : "";
      std::string header = "  NAME", temp = "  TEMP";
      for (int c = columns(rng); c > 0; --c) {
        const std::string name = pool[static_cast<size_t>(pick(rng))];
        const std::string value = std::to_string(table) + "." + std::to_string(c);
        header += "  " + name + std::string(8 - name.size(), ' ');
        temp += "  " + value + std::string(8 - value.size(), ' ');
      }
      r += header + "\n" + temp + "\n END\n";
    }
    for (const std::string& name : pool)
      if (coin(rng) != 0) listed.push_back(name);
    return r;
  }

  static int streams(CaptureRun& run, TableStartSearch how) { return iterate_streams(run, 0, how); }
  static int equipment(CaptureRun& run, TableStartSearch how) {
    return iterate_equipment(run, 0, how);
  }

  // Runs the search "search1" by hand over the written report (a stream
  // iteration unless told otherwise) and returns every slot of the output,
  // object by object.
  std::string iterate(TableStartSearch how,
                      int (*iteration)(CaptureRun&, TableStartSearch) = streams) {
    LoadRun& run = t_.run;
    ObjectFiles& f = *t_.files;
    EXPECT_EQ(f.open("spec"), 0);
    std::filesystem::remove("out.kvo");
    EXPECT_EQ(f.create("out"), 0);
    run.spec_path = "spec";
    run.output_path = "out";
    EXPECT_TRUE(run.report_file.open("report.txt"));
    run.item_list.emplace();
    run.units_list.emplace();
    read_search_object(run, "search1");
    run.item_list_saved = run.item_list;
    run.memory.emplace();
    iteration(run, how);
    run.report_file.close();
    std::string dump;
    std::vector<std::string> names;
    f.object_names("out", names);
    for (const std::string& name : names) {
      dump += name + ":";
      for (auto& [slot, text] : testing::slots_of(f, "out", name)) dump += " " + slot + "=" + text;
      dump += "\n";
    }
    f.close_discard("out");
    f.close_discard("spec");
    return dump;
  }
};

TEST_F(IterationByHandTest, RememberedStartsGiveTheResultsOfRescans) {
  const Slots variants[] = {
      {},
      {{"avoid header pattern", pat({"MS", "\"AVOID\""})}, {"avoid header pattern size", "2"}},
      {{"table search mode", "continue"},
       {"stop pattern1", pat({"MS", "\"NAME\"", "MS", "\"STOPHERE\""})}},
      {{"range pattern", pat({"MS", "\"NAME\"", "MS", "\"STOPHERE\""})}},
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> listed;
    write_report(report(rng, listed));
    const Slots& variant = variants[round % std::size(variants)];
    Slots search = {{"search flag", "table"},
                    {"table start", pat({"MS", "\"NAME\""})},
                    {"table stop", pat({"MS", "\"END\""})},
                    {"column delimiter", "\"  \""},
                    {"table flag", "left justified"},
                    {"special type", "stream"},
                    {"object name", "_STREAM"},
                    {"parent", "skip"},
                    {"search object", "temp"},
                    {"slots object", "slots"},
                    {"variable object", "_object_in_memory_"}};
    testing::set_slots(search, variant);
    Objects objects = {{"search1", search},
                       {"slots", {{"t", "#T"}}},
                       {"temp",
                        {{"search type", "simple"},
                         {"column label", "_STREAM"},
                         {"search pattern", pat({"MS", "\"TEMP\""})},
                         {"cell pattern", "#T[N]"}}}};
    Slots list;
    for (const std::string& name : listed) list.emplace_back(name, "");
    objects["stream_list"] = list;
    write_spec(objects);
    const std::string rescanned = iterate(TableStartSearch::kRescan);
    EXPECT_EQ(iterate(TableStartSearch::kRemembered), rescanned) << "round " << round;
  }
}

// The equipment turns share one progress step of the run: four items from
// 20 % with a step of 10 % start at 22.5, 25, 27.5 and 30 %.
TEST_F(IterationByHandTest, EquipmentTurnsMoveTheProgressByOneStep) {
  std::string report = "REPORT\n";
  for (const char* item : {"E1", "E2", "E3", "E4"})
    report += std::string(" UNIT ") + item + "\n  NAME    " + item + "\n END\n";
  write_report(report);
  Slots search = {{"search flag", "table"},
                  {"table start", pat({"MS", "\"NAME\""})},
                  {"table stop", pat({"MS", "\"END\""})},
                  {"column delimiter", "\"  \""},
                  {"table flag", "left justified"},
                  {"special type", "equipment"},
                  {"object name", "_EQUIP"},
                  {"parent", "skip"},
                  {"search object", "none"},
                  {"variable object", "_object_in_memory_"},
                  {"pre table start", pat({"MS", "\"UNIT\"", "MS", "_EQUIP"})}};
  write_spec({{"search1", search}, {"_equipment_", testing::members_of({"E4", "E3", "E2", "E1"})}});
  LoadRun& run = t_.run;
  run.progress = 20;
  run.progress_step = 10;
  iterate(TableStartSearch::kRemembered, &IterationByHandTest::equipment);
  std::vector<std::string> turns;
  for (const std::string& line : t_.status.lines)
    if (line.find(" 3 Processing Equipment  ") != std::string::npos) turns.push_back(line);
  EXPECT_EQ(turns,
            (std::vector<std::string>{
                "write 22 3 Processing Equipment  E4", "write 25 3 Processing Equipment  E3",
                "write 27 3 Processing Equipment  E2", "write 30 3 Processing Equipment  E1"}));
  EXPECT_EQ(run.progress, 30);
}

}  // namespace
}  // namespace kivra
