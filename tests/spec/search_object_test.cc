/*
 * These tests store slots in a specification object, have it read into a LoadRun, and compare the
 * run's fields with the texts that were stored. The fixture owns one run and one object file,
 * read() writes an object and loads it as a search, and the search item tests call write() and
 * read_search_item themselves. All reads within a test share that run, so a later read meets
 * whatever the earlier one left behind. Several tests use this to show which fields a read resets
 * and which it keeps, so the order of their reads and cases matters.
 */
#include "spec/search_object.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace kivra {
namespace {

using kivra::testing::TempDir;
using kivra::testing::TestRun;

using Slots = std::vector<std::pair<std::string, std::string>>;

// GoogleTest builds a new fixture for each TEST_F, so the run and its file carry over between
// reads inside one test but not from one test to the next.
class SpecReaderTest : public ::testing::Test {
 protected:
  // The specification file has to exist before the first write(). EXPECT is used because the
  // ASSERT macros return from the function they stand in, which a constructor does not allow. The
  // item list is emplaced here, and a test later dereferences it to see the text of "search
  // object".
  SpecReaderTest() {
    run().spec_path = dir_.file("spec");
    EXPECT_EQ(t_.files->create(run().spec_path), 0);
    run().item_list.emplace();
  }
  // The body of a destructor runs before the members are destroyed, so the file is closed while
  // both t_ and dir_ still exist. If this were left to the members, dir_ would go first, since it
  // is declared last.
  ~SpecReaderTest() override { t_.files->close_discard(run().spec_path); }
  LoadRun& run() { return t_.run; }
  // A reference into the run, not a snapshot: after each read it shows the newest definition.
  const SearchDef& s() { return t_.run.search; }

  // Writes the object `name` with `slots` (replacing an earlier one) and reads it.
  int read(std::string_view name, const Slots& slots) {
    // The object must be stored before it is read, because read_search_object is given only the
    // run and the object's name. Its result is passed on, and the tests expect 1 for a successful
    // read.
    write(name, slots);
    return read_search_object(run(), name);
  }
  void write(std::string_view name, const Slots& slots) {
    // Deleting first keeps slots of an earlier object with the same name from surviving into the
    // new one. Tests that loop over cases under one name rely on this. On the first write there is
    // nothing to delete, and the result is ignored.
    t_.files->delete_object(run().spec_path, name);
    t_.files->create_object(run().spec_path, name);
    // Each value goes in as text with 0 as its number, so for a slot such as "12" the reader has
    // to do the conversion itself.
    for (auto& [slot, v] : slots) t_.files->write_slot(run().spec_path, name, slot, 'c', v, 0);
  }

  TestRun t_;
  TempDir dir_;
};

// All the values differ from one another, so a slot that lands in the wrong field makes a
// comparison fail.
TEST_F(SpecReaderTest, ReadsEverySlotOfAFirstSearch) {
  const Slots slots = {
      {"search flag", "first"},
      {"header pattern", "H"},
      {"header pattern2", "H2"},
      {"embeded only header range", "4"},
      {"units object reference", "U"},
      {"units cross reference name", "UX"},
      {"null variable", "N/A\n--"},
      {"start pattern1", "S1"},
      {"start pattern2", "S2"},
      {"max start pattern1 line", "12"},
      {"start12 margin", " 3 lines"},
      {"range pattern", "R"},
      {"skip range pattern", "SR"},
      {"object name", "_NAME"},
      {"parent", "skip"},
      {"parent reference slot", "kids"},
      {"search object", "item1\nitem2"},
      {"stop pattern1", "P1"},
      {"stop pattern1a", "P1A"},
      {"stop pattern2", "P2"},
      {"skip start1", "K1"},
      {"skip start2", "K2"},
      {"skip stop1", "KS1"},
      {"skip stop1a", "KS1A"},
      {"skip stop2", "KS2"},
      {"slots object", "slots"},
      {"mapping type", "map"},
      {"ITEM MODEL", "PUMP"},
      {"units object", "units"},
      {"restart type", "_next_line_restart_"},
      {"overwrite variables", "yes"},
      {"variable object", "vars"},
  };
  ASSERT_EQ(read("search1", slots), 1);
  EXPECT_EQ(s().search_object_name, "search1");
  EXPECT_EQ(s().search_flag, "first");
  EXPECT_EQ(s().header_pattern, "H");
  EXPECT_EQ(s().header_pattern2, "H2");
  EXPECT_EQ(s().embeded_only_header_range, 4);
  EXPECT_EQ(s().units_object_reference, "U");
  EXPECT_EQ(s().units_cross_reference_name, "UX");
  // A slot of several lines stays one string with its line breaks; it is not split into items.
  EXPECT_EQ(s().null_variable, "N/A\n--");
  EXPECT_EQ(s().start_pattern1, "S1");
  EXPECT_EQ(s().start_pattern2, "S2");
  EXPECT_EQ(s().max_start_pattern1_line, 12);
  // The slot holds " 3 lines": the leading blank is skipped and the text after the digits is
  // ignored, which leaves 3.
  EXPECT_EQ(s().start12_margin, 3);
  EXPECT_EQ(s().range_pattern, "R");
  EXPECT_EQ(s().skip_range_pattern, "SR");
  EXPECT_EQ(s().object_name, "_NAME");
  EXPECT_EQ(s().parent, "skip");
  EXPECT_EQ(s().parent_reference_slot, "kids");
  // The item names go to the run and not into the search definition, again as one text with a line
  // break between the names.
  EXPECT_EQ(*run().item_list, "item1\nitem2");
  EXPECT_EQ(s().stop_pattern1, "P1");
  EXPECT_EQ(s().stop_pattern1a, "P1A");
  EXPECT_EQ(s().stop_pattern2, "P2");
  EXPECT_EQ(s().skip_start1, "K1");
  EXPECT_EQ(s().skip_start2, "K2");
  EXPECT_EQ(s().skip_stop1, "KS1");
  EXPECT_EQ(s().skip_stop1a, "KS1A");
  EXPECT_EQ(s().skip_stop2, "KS2");
  EXPECT_EQ(s().slots_object, "slots");
  EXPECT_EQ(s().mapping_type, "map");
  EXPECT_EQ(s().item_model, "PUMP");
  EXPECT_EQ(s().units_object, "units");
  EXPECT_TRUE(s().next_line_restart);
  EXPECT_TRUE(s().overwrite_variables);
  EXPECT_EQ(run().variable_object, "vars");
  // Only "search1" was written by the test, so the object "vars" can exist only because the read
  // created it.
  EXPECT_TRUE(t_.files->object_exists(run().spec_path, "vars"));
  // The flag stays false because "vars" is an ordinary name and not the keyword
  // "_object_in_memory_".
  EXPECT_FALSE(run().object_in_memory);
}

// An object without slots is not an error: the read returns 1 and leaves texts empty, numbers 0
// and switches off, with strict_justify as the exception at 1.
TEST_F(SpecReaderTest, EmptyObjectGivesEmptyDefinition) {
  // Set beforehand to show that reading a search object also empties the stop pattern of the
  // current item, which belongs to the run's item and not to its search.
  run().item.stop_pattern = "old stop";
  ASSERT_EQ(read("empty", {}), 1);
  EXPECT_EQ(s().search_flag, "");
  EXPECT_EQ(s().start_pattern1, "");
  EXPECT_EQ(s().max_start_pattern1_line, 0);
  EXPECT_EQ(s().strict_justify, 1);
  EXPECT_EQ(s().avoid_header_pattern_size, 0);
  EXPECT_FALSE(s().stream_mode || s().equipment_mode || s().iterate_mode);
  EXPECT_FALSE(s().next_line_restart || s().overwrite_variables);
  EXPECT_FALSE(s().instance_mode || s().no_object_name);
  EXPECT_EQ(run().item.stop_pattern, "");
}

TEST_F(SpecReaderTest, ConvertsTableSlots) {
  struct Case {
    const char* name;
    Slots slots;
    std::function<void(const SearchDef&)> check;
  };
  // The cases run in order on one run, so an empty slot also shows that the value of the case
  // before is gone: the empty delimiter follows a quoted one, and the absent list follows a filled
  // one. Strict justify is raised to at least 1, so 0 and -4 both give 1 while 3 stays. The avoid
  // header size wraps like a signed 8-bit number: 300 - 256 = 44, 200 - 256 = -56, and -1 fits as
  // it is.
  const std::vector<Case> cases = {
      {"a bare delimiter is quoted",
       {{"column delimiter", ","}},
       [](const SearchDef& d) { EXPECT_EQ(d.column_delimiter, "\",\""); }},
      {"a quoted delimiter is kept",
       {{"column delimiter", "\" | \""}},
       [](const SearchDef& d) { EXPECT_EQ(d.column_delimiter, "\" | \""); }},
      {"an empty delimiter stays empty",
       {},
       [](const SearchDef& d) { EXPECT_EQ(d.column_delimiter, ""); }},
      {"stream wins over equipment",
       {{"special type", "equipment\nstream"}},
       [](const SearchDef& d) {
         // The slot names equipment first and stream second, so the choice follows a fixed
         // precedence and not the order of the lines.
         EXPECT_TRUE(d.stream_mode);
         EXPECT_FALSE(d.equipment_mode || d.iterate_mode);
       }},
      {"equipment wins over iterate",
       {{"special type", "iterate\nequipment"}},
       [](const SearchDef& d) {
         // Iterate stands first in the slot here, and equipment still wins.
         EXPECT_TRUE(d.equipment_mode);
         EXPECT_FALSE(d.stream_mode || d.iterate_mode);
       }},
      {"iterate alone",
       {{"special type", "iterate"}},
       [](const SearchDef& d) { EXPECT_TRUE(d.iterate_mode); }},
      {"keywords compare whole items",
       {{"special type", "streams\nStream"}},
       [](const SearchDef& d) { EXPECT_FALSE(d.stream_mode); }},
      {"strict justify 0 becomes 1",
       {{"strict justify", "0"}},
       [](const SearchDef& d) { EXPECT_EQ(d.strict_justify, 1); }},
      {"strict justify negative becomes 1",
       {{"strict justify", "-4"}},
       [](const SearchDef& d) { EXPECT_EQ(d.strict_justify, 1); }},
      {"strict justify above 1 is kept",
       {{"strict justify", "3"}},
       [](const SearchDef& d) { EXPECT_EQ(d.strict_justify, 3); }},
      {"avoid header size 300 is 44",
       {{"avoid header pattern size", "300"}},
       [](const SearchDef& d) { EXPECT_EQ(d.avoid_header_pattern_size, 44); }},
      {"avoid header size 200 is -56",
       {{"avoid header pattern size", "200"}},
       [](const SearchDef& d) { EXPECT_EQ(d.avoid_header_pattern_size, -56); }},
      {"avoid header size -1 is -1",
       {{"avoid header pattern size", "-1"}},
       [](const SearchDef& d) { EXPECT_EQ(d.avoid_header_pattern_size, -1); }},
      {"continue mode",
       {{"table search mode", "continue"}},
       [](const SearchDef& d) {
         EXPECT_TRUE(d.table_continue);
         EXPECT_FALSE(d.table_continue_start || d.table_continue_stop1);
       }},
      {"continue_start mode",
       {{"table search mode", "continue_start"}},
       [](const SearchDef& d) {
         // The longer mode names set two flags: the general continue flag and the one for their
         // own variant. Code that tests only table_continue therefore sees all three modes.
         EXPECT_TRUE(d.table_continue && d.table_continue_start);
         EXPECT_FALSE(d.table_continue_stop1);
       }},
      {"continue_stop1 mode",
       {{"table search mode", "continue_stop1"}},
       [](const SearchDef& d) {
         EXPECT_TRUE(d.table_continue && d.table_continue_stop1);
         EXPECT_FALSE(d.table_continue_start);
       }},
      {"a mode in other letter case is no mode",
       {{"table search mode", "Continue"}},
       [](const SearchDef& d) { EXPECT_FALSE(d.table_continue); }},
      {"integers and patterns",
       {{"table start", "TS"},
        {"pre table start", "PTS"},
        {"table stop", "TE"},
        {"table stop2", "TE2"},
        {"table stop mark", "TM"},
        {"table flag", "left justified"},
        {"table stop excess lines", "2"},
        {"table stop2 excess lines", "3"},
        {"top skip size", "4"},
        {"table start margin", "5"},
        {"skip justify", "SJ"},
        {"skip justify2", "SJ2"},
        {"stop justify", "STJ"},
        {"justify correction", "-2"},
        {"avoid header pattern", "AH"},
        {"embeded only header pattern", "EH"}},
       [](const SearchDef& d) {
         EXPECT_EQ(d.table_start, "TS");
         EXPECT_EQ(d.pre_table_start, "PTS");
         EXPECT_EQ(d.table_stop, "TE");
         EXPECT_EQ(d.table_stop2, "TE2");
         EXPECT_EQ(d.table_stop_mark, "TM");
         EXPECT_EQ(d.table_flag, "left justified");
         EXPECT_EQ(d.table_stop_excess_lines, 2);
         EXPECT_EQ(d.table_stop2_excess_lines, 3);
         EXPECT_EQ(d.top_skip_size, 4);
         EXPECT_EQ(d.table_start_margin, 5);
         EXPECT_EQ(d.skip_justify, "SJ");
         EXPECT_EQ(d.skip_justify2, "SJ2");
         EXPECT_EQ(d.stop_justify, "STJ");
         EXPECT_EQ(d.justify_correction, -2);
         EXPECT_EQ(d.avoid_header_pattern, "AH");
         EXPECT_EQ(d.embeded_only_header_pattern, "EH");
       }},
      {"clear variables become a list",
       {{"clear variables", "#A\n#B"}},
       [](const SearchDef& d) {
         // The list is optional, so it is checked before it is dereferenced. A failed ASSERT
         // leaves only this lambda, and the loop goes on with the next case.
         ASSERT_TRUE(d.clear_variables_list.has_value());
         EXPECT_EQ(*d.clear_variables_list, (TextVector{"#A", "#B"}));
       }},
      {"no clear variables, no list",
       {},
       [](const SearchDef& d) { EXPECT_FALSE(d.clear_variables_list.has_value()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the slots are copied before the search flag is added. Without the
    // flag "table" the object would not be read as a table search, and the table slots would not
    // count.
    Slots slots = c.slots;
    slots.emplace_back("search flag", "table");
    ASSERT_EQ(read("tbl", slots), 1);
    c.check(s());
  }
}

// Fields that belong to table searches must not leak into the next search of another kind. The
// first read fills them, and the second must leave them empty even where its own object has such
// slots.
TEST_F(SpecReaderTest, AFirstSearchAfterATableSearchFindsTheTableSlotsEmpty) {
  // Set directly on the run, since none of the slots written in this test fills it; the second
  // read has to clear it all the same.
  run().search.embeded_only_first_start_pattern = "EF";
  ASSERT_EQ(read("tbl", {{"search flag", "table"},
                         {"table start", "TS"},
                         {"pre table start", "P"},
                         {"table stop", "T"},
                         {"table stop2", "T2"},
                         {"table stop mark", "M"},
                         {"table flag", "left justified"},
                         {"column delimiter", ","},
                         {"avoid header pattern", "A"},
                         {"avoid header pattern size", "3"},
                         {"embeded only header pattern", "E"},
                         {"special type", "stream"},
                         {"clear variables", "#A"},
                         {"strict justify", "4"}}),
            1);
  // Makes sure the flag was really on, so that finding it off after the second read means
  // something.
  ASSERT_TRUE(s().stream_mode);
  // These three table slots are present in the object but have no effect, because its search flag
  // is "first".
  ASSERT_EQ(read("first", {{"search flag", "first"},
                           {"special type", "stream"},
                           {"avoid header pattern", "A"},
                           {"avoid header pattern size", "3"}}),
            1);
  // Pointers to the fields let one loop check them all without copying the strings.
  for (const std::string* f :
       {&s().table_start, &s().pre_table_start, &s().table_stop, &s().table_stop2,
        &s().table_stop_mark, &s().table_flag, &s().column_delimiter, &s().avoid_header_pattern,
        &s().embeded_only_header_pattern, &s().embeded_only_first_start_pattern}) {
    EXPECT_EQ(*f, "");
  }
  EXPECT_EQ(s().avoid_header_pattern_size, 0);
  EXPECT_FALSE(s().stream_mode || s().equipment_mode || s().iterate_mode);
  EXPECT_FALSE(s().clear_variables_list.has_value());
  // The reset value is 1 and not 0, the same as for an empty object, although the table search had
  // set 4.
  EXPECT_EQ(s().strict_justify, 1);
}

// For a search that is not a table search, "special type" is read for other keywords: "no object
// name" and "instance". They are compared as whole lines with exact letter case, so "Instance"
// does nothing, and neither does "stream", which counts only for tables.
TEST_F(SpecReaderTest, SecondReadingOfSpecialType) {
  struct Case {
    const char* name;
    std::string special_type;
    bool no_object_name, instance;
  };
  const std::vector<Case> cases = {
      {"both flags", "no object name\ninstance", true, true},
      {"instance only", "instance", false, true},
      {"no object name only", "no object name", true, false},
      {"other words have no effect", "Instance\nstream", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(read("s", {{"search flag", "first"}, {"special type", c.special_type}}), 1);
    EXPECT_EQ(s().no_object_name, c.no_object_name);
    EXPECT_EQ(s().instance_mode, c.instance);
    EXPECT_FALSE(s().stream_mode);
  }
}

TEST_F(SpecReaderTest, InstanceSlotsAndTheirReset) {
  ASSERT_EQ(read("inst", {{"search flag", "all"},
                          {"special type", "instance"},
                          {"save instance variables", "#A\n#B"},
                          {"start first instance", "F"},
                          {"start next instance", "N"},
                          {"stop instance", "SI"},
                          {"stop all instances", "SA"},
                          {"page instances only", "on"},
                          {"start instance rewind", "on"}}),
            1);
  EXPECT_EQ(s().save_instance_variables, "#A\n#B");
  EXPECT_EQ(s().start_first_instance, "F");
  EXPECT_EQ(s().start_next_instance, "N");
  EXPECT_EQ(s().stop_instance, "SI");
  EXPECT_EQ(s().stop_all_instances, "SA");
  EXPECT_TRUE(s().page_instances_only);
  EXPECT_TRUE(s().start_instance_rewind);

  // Both switches were turned on by the read before, so this checks two things at once: "ON" and
  // "On" are not accepted as "on", and the old values do not stay.
  ASSERT_EQ(read("inst2", {{"search flag", "all"},
                           {"special type", "instance"},
                           {"page instances only", "ON"},
                           {"start instance rewind", "On"}}),
            1);
  EXPECT_FALSE(s().page_instances_only);
  EXPECT_FALSE(s().start_instance_rewind);

  // Without the "instance" keyword the mode that the previous read had set is switched off again.
  ASSERT_EQ(read("plain", {{"search flag", "all"}}), 1);
  EXPECT_EQ(s().start_next_instance, "");
  EXPECT_EQ(s().stop_instance, "");
  EXPECT_EQ(s().stop_all_instances, "");
  EXPECT_FALSE(s().instance_mode);
}

// A trailing blank or another letter case is enough to leave a switch off. The object also has no
// search flag, and the read still returns 1.
TEST_F(SpecReaderTest, SwitchesCompareWholeTexts) {
  ASSERT_EQ(read("s", {{"restart type", "_next_line_restart_ "}, {"overwrite variables", "YES"}}),
            1);
  EXPECT_FALSE(s().next_line_restart);
  EXPECT_FALSE(s().overwrite_variables);
}

// The in-memory flag is only ever seen to turn on: after "a" has set it, an object that names an
// ordinary variable object does not clear it. The new name is still taken over, and its object is
// still created in the file.
TEST_F(SpecReaderTest, VariableObjectInMemoryStaysForTheRun) {
  ASSERT_EQ(read("a", {{"variable object", "_object_in_memory_"}}), 1);
  EXPECT_TRUE(run().object_in_memory);
  ASSERT_EQ(read("b", {{"variable object", "named_vars"}}), 1);
  EXPECT_TRUE(run().object_in_memory);
  EXPECT_EQ(run().variable_object, "named_vars");
  EXPECT_TRUE(t_.files->object_exists(run().spec_path, "named_vars"));
}

// The variable object already holds #T before the read. Creating it afresh would lose that value,
// so the read has to leave an existing object alone.
TEST_F(SpecReaderTest, AnExistingVariableObjectKeepsItsVariables) {
  t_.files->write_slot(run().spec_path, "vars", "#T", 'c', "5", 0);
  ASSERT_EQ(read("a", {{"variable object", "vars"}}), 1);
  std::string text;
  double n = 0;
  EXPECT_EQ(t_.files->read_slot(run().spec_path, "vars", "#T", text, n), kSlotRead);
  EXPECT_EQ(text, "5");
}

// Fields have a fixed capacity: 150 characters of the search flag are cut to 99, and 1500 of the
// start pattern to 1023. The read still succeeds and reports the cut in the log.
TEST_F(SpecReaderTest, OverlongSlotsAreCutToTheirField) {
  std::string log_path = dir_.file("run.log");
  run().log_file = std::fopen(log_path.c_str(), "w");
  ASSERT_EQ(read("long", {{"search flag", std::string(150, 'f')},
                          {"start pattern1", std::string(1500, 'p')}}),
            1);
  EXPECT_EQ(s().search_flag.size(), 99u);
  EXPECT_EQ(s().start_pattern1.size(), 1023u);
  // Closing the file flushes the buffered entries to disk, so it has to come before the log is
  // read back. The pointer is then cleared so that the run does not keep a closed file.
  std::fclose(run().log_file);
  run().log_file = nullptr;
  std::string log = kivra::testing::read_file(log_path);
  EXPECT_NE(log.find("WARNING: long, Slot value too long, cut to 1023 characters, start pattern1"),
            std::string::npos)
      << log;
}

// ---- Search items -------------------------------------------------------

TEST_F(SpecReaderTest, ReadsASearchItem) {
  struct Case {
    const char* name;
    Slots slots;
    std::string want_type;
    // This also decides what is expected of the other two scroll fields: when it is "SP" they must
    // hold "AS" and "SS", and when it is empty they must be empty too.
    std::string want_scroll;  // "scroll pattern" afterwards
    int want_top_skip;
    int want_line_num;
  };
  const Slots scroll_slots = {{"scroll pattern", "SP"},
                              {"alternate scroll", "AS"},
                              {"stop scroll", "SS"},
                              {"top skip size", "2"}};
  // Builds the same four scroll slots for every kind, so the cases differ only in the special type
  // and the line number. What changes in the result is then due to the kind alone.
  auto with = [&](std::string type, std::string line_num = "7") {
    Slots s = scroll_slots;
    s.emplace_back("special type", type);
    s.emplace_back("scroll line num", line_num);
    return s;
  };
  // Run in order: each case starts from the fields the one before left.
  const std::vector<Case> cases = {
      {"a pattern-only item", {}, "", "", 0, 0},
      {"scroll line num reads the scroll slots", with("scroll line num"), "scroll line num", "SP",
       2, 7},
      {"scroll reads them anew", with("scroll", "9"), "scroll", "SP", 2, 9},
      {"continue empties the scroll fields but keeps the line count", with("continue"), "continue",
       "", 0, 9},
      {"a scroll kind in other letter case is none", with("Scroll"), "Scroll", "", 0, 9},
      {"scroll last", with("scroll last"), "scroll last", "SP", 2, 7},
      {"scroll continue", with("scroll continue"), "scroll continue", "SP", 2, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Slots slots = c.slots;
    slots.emplace_back("search pattern", "MS\n#T[N]");
    write("item", slots);
    read_search_item(run(), "item");
    EXPECT_EQ(run().cur_pattern, "MS\n#T[N]");
    EXPECT_EQ(run().item.special_type, c.want_type);
    EXPECT_EQ(run().item.scroll_pattern, c.want_scroll);
    EXPECT_EQ(run().item.alternate_scroll, c.want_scroll.empty() ? "" : "AS");
    EXPECT_EQ(run().item.stop_scroll, c.want_scroll.empty() ? "" : "SS");
    // The top skip size is kept in the search definition, not in the item, so reading an item
    // changes the search as well.
    EXPECT_EQ(run().search.top_skip_size, c.want_top_skip);
    EXPECT_EQ(run().item.scroll_line_num, c.want_line_num);
    EXPECT_EQ(run().item.start_pattern, "");
    EXPECT_EQ(run().item.stop_pattern, "");
  }
}

TEST_F(SpecReaderTest, SearchItemStartAndStop) {
  write("item", {{"search pattern", "P"}, {"start pattern", "ST"}, {"stop pattern", "SP"}});
  read_search_item(run(), "item");
  EXPECT_EQ(run().cur_pattern, "P");
  EXPECT_EQ(run().item.start_pattern, "ST");
  EXPECT_EQ(run().item.stop_pattern, "SP");
  // An item without slots must empty all three patterns that the first read had filled; otherwise
  // the old start and stop patterns would apply to the next item.
  write("item", {});
  read_search_item(run(), "item");
  EXPECT_EQ(run().cur_pattern, "");
  EXPECT_EQ(run().item.start_pattern, "");
  EXPECT_EQ(run().item.stop_pattern, "");
}

}  // namespace
}  // namespace kivra
