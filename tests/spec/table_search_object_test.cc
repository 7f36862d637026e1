/*
 * These tests load table search objects and refiner objects from a fake environment and check the
 * record, the result and the log entries. A load reads the slots of the object's search type and
 * resolves its column, by number if one is given and otherwise by label, against the table's
 * column labels. The same record is loaded again and again in use, so some tests keep one record
 * through several loads to see which fields are cleared and which stay. The last test repeats
 * mixed loads through a slot cache and requires the same outcome as without it.
 */
#include "spec/table_search_object.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/table_env.h"

namespace kivra {
namespace {

using testing::TestTableEnv;

// Four columns, numbered from 0. "Stream1" stands at 1 and 3 to show which of two equal labels is
// chosen.
const std::vector<std::string> kLabels = {"Name", "Stream1", "Stream2", "Stream1"};
// The place between the commas for the object's name is empty: entries about the column of a table
// search object do not say which object they concern.
constexpr const char* kLabelNotFound =
    "ERROR: tables, , Table Search Object error: Column label not found";
constexpr const char* kNumberNotValid =
    "ERROR: tables, , Table Search Object error: Column Number not valid";

// A "simple" table search object with the given column slots; the result,
// the column it resolves to and the entries it writes.
TEST(TableSearchObject, ResolvesTheColumnByNumberOrElseByLabel) {
  struct Case {
    const char* number;
    const char* label;
    int result;
    int column;         // -1: left as it was
    const char* entry;  // nullptr: none
  };
  // The leading digits decide, so "0abc" is column 0. With four labels the valid numbers are 0 to
  // 3; 4 is stored in the record but the load returns 0 without an entry. A text such as "abc" or
  // "-1" is an error in its own right and leaves the column untouched.
  const Case cases[] = {
      {"0", "", 1, 0, nullptr},
      {"0abc", "", 1, 0, nullptr},
      {"2", "", 1, 2, nullptr},
      {"3", "", 1, 3, nullptr},
      {"4", "", 0, 4, nullptr},  // beyond the table: no entry
      {"abc", "", 0, -1, kNumberNotValid},
      {"-1", "", 0, -1, kNumberNotValid},
      {" 1", "", 1, 1, nullptr},  // leading blanks before the number
      {"", "Stream2", 1, 2, nullptr},
      {"", "Stream1", 1, 1, nullptr},  // two equal labels: the leftmost
      {"", "stream1", 0, -1, kLabelNotFound},
      {"", "Stream", 0, -1, kLabelNotFound},
      {"", "", 0, -1, kLabelNotFound},
      {"1", "Stream2", 1, 1, nullptr},  // the number takes precedence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " / " + c.label);
    TestTableEnv env;
    env.spec["t"] = {
        {"search type", "simple"}, {"column number", c.number}, {"column label", c.label}};
    TableSearchObject o;
    // No column has this number, so a load that leaves the field alone can be told from one that
    // sets it to 0.
    o.current_column = -1;
    EXPECT_EQ(load_table_search_object(env, "t", ColumnLabelForm::kAsWritten, kLabels, o),
              c.result);
    EXPECT_EQ(o.current_column, c.column);
    // The whole log is compared, so an unexpected extra entry fails as well.
    EXPECT_EQ(env.log, c.entry ? std::vector<std::string>{c.entry} : std::vector<std::string>{});
  }
}

// The spelling "nested_embeded" is the keyword, and the usual spelling with two d's is invalid.
// Letter case and trailing blanks count too, and an empty text is not taken as a default type.
TEST(TableSearchObject, SearchTypesAreExactWords) {
  struct Case {
    const char* text;
    TableSearchType type;
  };
  const Case cases[] = {
      {"simple", TableSearchType::kSimple},
      {"scroll", TableSearchType::kScroll},
      {"scroll line num", TableSearchType::kScrollLineNum},
      {"nested", TableSearchType::kNested},
      {"nested_embeded", TableSearchType::kNestedEmbeded},
      {"Simple", TableSearchType::kInvalid},
      {"nested_embedded", TableSearchType::kInvalid},
      {"simple ", TableSearchType::kInvalid},
      {"", TableSearchType::kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(table_search_type_of(c.text), c.type) << c.text;
}

// The column number is valid here, so the search type is the only thing to report. Unlike the
// column errors, this entry names the object.
TEST(TableSearchObject, AnInvalidSearchTypeIsReportedWithTheObjectsName) {
  TestTableEnv env;
  env.spec["t"] = {{"search type", "Simple"}, {"column number", "0"}};
  TableSearchObject o;
  EXPECT_EQ(load_table_search_object(env, "t", ColumnLabelForm::kAsWritten, kLabels, o), 0);
  EXPECT_EQ(env.log, std::vector<std::string>{
                         "ERROR: tables, t, Has an invalid search type for a Table search object"});
}

// The format ignores letter case, unlike the search type, but it must still be the whole word:
// "lists" does not count. An unknown format is no error, and the load returns 1.
TEST(TableSearchObject, ListFormatIsTheWordListInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"list", true}, {"LIST", true}, {"List", true}, {"lists", false}, {"", false}};
  for (auto [format, list] : cases) {
    TestTableEnv env;
    env.spec["t"] = {
        {"search type", "nested"}, {"column number", "1"}, {"special nested format", format}};
    TableSearchObject o;
    EXPECT_EQ(load_table_search_object(env, "t", ColumnLabelForm::kAsWritten, kLabels, o), 1);
    EXPECT_EQ(o.nested_list_format, list) << format;
  }
}

TEST(TableSearchObject, ScrollLineNumIsTheLeadingNumberOfItsSlot) {
  const std::pair<const char*, int> cases[] = {{"3", 3}, {"12 rows", 12}, {"abc", 0}, {"", 0}};
  for (auto [text, limit] : cases) {
    TestTableEnv env;
    env.spec["t"] = {
        {"search type", "scroll line num"}, {"column number", "1"}, {"scroll line num", text}};
    TableSearchObject o;
    // Starts from a value that no case expects, so the 0 for "abc" and for the empty text shows
    // that the load overwrote the old limit.
    o.scroll_line_limit = 99;
    load_table_search_object(env, "t", ColumnLabelForm::kAsWritten, kLabels, o);
    EXPECT_TRUE(o.scrolling);
    EXPECT_EQ(o.scroll_line_limit, limit) << text;
  }
}

// One record is loaded again and again: a load clears its fixed set of
// slots, reads those of its type and keeps the rest.
TEST(TableSearchObject, ALoadReadsTheSlotsOfItsTypeAndKeepsTheOthers) {
  TestTableEnv env;
  env.spec["scroll"] = {{"search type", "scroll"}, {"column number", "1"},
                        {"scroll pattern", "SP"},  {"search pattern", "S"},
                        {"cell pattern", "C"},     {"stop pattern", "STOP"}};
  env.spec["embeded"] = {
      {"search type", "nested_embeded"}, {"column number", "1"}, {"slot suffix", "_X"},
      {"embeded object", "E"},           {"child object", "CH"}, {"embeded item model", "M"}};
  env.spec["nested"] = {{"search type", "nested"}, {"column number", "1"}};
  env.spec["simple"] = {{"search type", "simple"},
                        {"column number", "2"},
                        {"search refiner objects", "r1\nr2\n"},
                        {"search pattern", "S2"}};
  TableSearchObject o;
  // Every call loads into the same record o, so each check below depends on the loads made before
  // it.
  auto load = [&](const char* name) {
    return load_table_search_object(env, name, ColumnLabelForm::kAsWritten, kLabels, o);
  };
  ASSERT_EQ(load("scroll"), 1);
  ASSERT_EQ(load("embeded"), 1);
  EXPECT_EQ(o.slot_suffix, "_X");
  EXPECT_EQ(o.embeded_object, "E");
  EXPECT_EQ(o.stop_pattern, "");      // read again, absent in this object
  EXPECT_EQ(o.scroll_pattern, "SP");  // not read by a nested type
  EXPECT_EQ(o.search_pattern, "S");
  ASSERT_EQ(load("nested"), 1);
  EXPECT_EQ(o.embeded_object, "");  // a plain nested load clears them
  EXPECT_EQ(o.embeded_item_model, "");
  EXPECT_EQ(o.child_object, "");
  // Fills the suffix and the child object again, because the simple load that follows must clear
  // the first and keep the second.
  ASSERT_EQ(load("embeded"), 1);
  ASSERT_EQ(load("simple"), 1);
  EXPECT_EQ(o.slot_suffix, "");     // cleared by every load
  EXPECT_EQ(o.child_object, "CH");  // kept
  EXPECT_EQ(o.refiner_objects, "r1\nr2\n");
  EXPECT_EQ(o.search_pattern, "S2");
  EXPECT_EQ(o.cell_pattern, "");
  EXPECT_FALSE(o.scrolling);
  ASSERT_EQ(load("scroll"), 1);
  EXPECT_EQ(o.refiner_objects, "");  // only simple objects read refiners
}

// Stream searches name the column of the current stream by a variable.
TEST(TableSearchObject, AStreamSearchsLabelIsExpandedFromTheVariables) {
  struct Case {
    const char* stream;
    int result;
    int column;
  };
  // "Stream2" is the label of column 2, while no column is called "Stream9", so the second load
  // fails and leaves the column at -1.
  const Case cases[] = {{"Stream2", 1, 2}, {"Stream9", 0, -1}};
  for (const Case& c : cases) {
    TestTableEnv env;
    env.set_variable("#STREAM", c.stream);
    // "_STREAM" in the label stands for the value of the variable #STREAM, which the template form
    // puts in before the labels are compared.
    env.spec["t"] = {{"search type", "simple"}, {"column label", "_STREAM"}};
    TableSearchObject o;
    o.current_column = -1;
    EXPECT_EQ(load_table_search_object(env, "t", ColumnLabelForm::kTemplate, kLabels, o), c.result);
    EXPECT_EQ(o.current_column, c.column);
    EXPECT_EQ(env.log, c.result == 1 ? std::vector<std::string>{}
                                     : std::vector<std::string>{kLabelNotFound});
    // Written as it is, the label is looked for as it is.
    o.current_column = -1;
    // Without expansion the load looks for a column literally called "_STREAM", and there is none,
    // so even the first case fails.
    EXPECT_EQ(load_table_search_object(env, "t", ColumnLabelForm::kAsWritten, kLabels, o), 0);
  }
}

// A refiner object replaces the column, the cell pattern and the line
// offset of the loaded object.
TEST(RefinerObject, LoadsItsColumnAndLineOffset) {
  struct Case {
    const char* offset;
    const char* number;
    const char* label;
    int result;
    int line_offset;
    int column;
    const char* entry;
  };
  const char* kOffsetNotValid =
      "ERROR: tables, r, Table Search Object error: Line Offset not valid";
  // The offset is checked before the column. With "abc" or "-1" the load stops there, so the
  // column is 0 although the number "1" is valid. With "1" and "x" the offset 1 is already stored
  // when the number fails. An empty offset counts as 0, and the number 7 is stored although the
  // table has only four columns.
  const Case cases[] = {
      {"2", "1", "", 1, 2, 1, nullptr},
      {"0", "", "Stream2", 1, 0, 2, nullptr},
      {"", "3", "", 1, 0, 3, nullptr},
      {"abc", "1", "", 0, 0, 0, kOffsetNotValid},
      {"-1", "1", "", 0, 0, 0, kOffsetNotValid},
      {"1", "x", "", 0, 1, 0, kNumberNotValid},
      {"1", "", "_STREAM", 0, 1, 0, kLabelNotFound},  // never expanded
      {"1", "7", "", 0, 1, 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offset) + " / " + c.number + " / " + c.label);
    TestTableEnv env;
    // Set so that an expanded label would be found at column 2; the expected failure then proves
    // that refiner labels are taken as written.
    env.set_variable("#STREAM", "Stream2");
    env.spec["r"] = {{"line offset", c.offset},
                     {"column number", c.number},
                     {"column label", c.label},
                     {"cell pattern", "#R[N]"}};
    TableSearchObject o;
    // The old values differ from every expected one. Where a case expects 0 after an error, the
    // refiner has therefore reset the field and not merely left it.
    o.current_column = 5;
    o.line_offset = 5;
    o.column_label = "Name";
    o.cell_pattern = "old";
    EXPECT_EQ(load_refiner_object(env, "r", kLabels, o), c.result);
    EXPECT_EQ(o.line_offset, c.line_offset);
    EXPECT_EQ(o.current_column, c.column);
    // The label and the cell pattern are replaced even when the load fails.
    EXPECT_EQ(o.column_label, c.label);
    EXPECT_EQ(o.cell_pattern, "#R[N]");
    EXPECT_EQ(env.log, c.entry ? std::vector<std::string>{c.entry} : std::vector<std::string>{});
  }
}

TEST(TableSearchObject, SlotTextsLongerThanTheirFieldsAreCutWithAWarning) {
  TestTableEnv env;
  // One character more than the field holds. A number of 99 digits is far beyond an int, so the
  // test looks only at the kept text and the first log entry, not at the result.
  env.spec["t"] = {{"search type", "simple"}, {"column number", std::string(100, '1')}};
  TableSearchObject o;
  load_table_search_object(env, "t", ColumnLabelForm::kAsWritten, kLabels, o);
  EXPECT_EQ(o.column_number.size(), 99u);
  ASSERT_FALSE(env.log.empty());
  EXPECT_EQ(env.log[0], "WARNING: t, Slot value too long, cut to 99 characters, column number");
}

// A cache of the slots read: the loads through it give the records and
// entries of loads from the specification, reading each slot only once.
TEST(TableSearchObject, LoadsThroughTheCacheGiveWhatTheSpecificationGives) {
  class CachingEnv : public TestTableEnv {
   public:
    std::string read_spec_slot(std::string_view object, std::string_view slot) override {
      // Counts each request by object and slot before passing it on, including requests for slots
      // that the object does not have.
      ++reads[std::string(object) + "/" + std::string(slot)];
      return TestTableEnv::read_spec_slot(object, slot);
    }
    TableObjectCache* object_cache() override { return &cache; }
    TableObjectCache cache;
    std::map<std::string, int> reads;
  };
  // Gives both environments the same specification, so any difference between them comes from the
  // cache. "simple" has an overlong number and "bad" an invalid type, so that warnings and errors
  // are compared as well.
  auto fill = [](TestTableEnv& env) {
    env.spec["scroll"] = {
        {"search type", "scroll line num"}, {"column number", "1"},  {"scroll pattern", "SP"},
        {"scroll line num", "3"},           {"search pattern", "S"}, {"stop pattern", "STOP"}};
    env.spec["embeded"] = {{"search type", "nested_embeded"},
                           {"column label", "Stream2"},
                           {"slot suffix", "_X"},
                           {"special nested format", "List"},
                           {"embeded object", "E"}};
    env.spec["simple"] = {{"search type", "simple"},
                          {"column number", std::string(100, '1')},  // cut, with a warning
                          {"search refiner objects", "r\n"},
                          {"search pattern", "S2"}};
    env.spec["bad"] = {{"search type", "Simple"}};
    env.spec["r"] = {{"line offset", "2"}, {"column label", "Stream1"}, {"cell pattern", "#R"}};
  };
  TestTableEnv plain;
  CachingEnv cached;
  fill(plain);
  fill(cached);
  // Neither record is reset between loads, so fields that a load keeps from an earlier object have
  // to agree too.
  TableSearchObject a, b;
  // Each name comes at least twice and after different neighbours, so that later loads are served
  // from the cache while the record holds another object's values.
  const char* order[] = {"scroll", "embeded", "simple",  "r", "bad", "scroll",
                         "simple", "r",       "embeded", "r", "bad", "simple"};
  for (const char* name : order) {
    SCOPED_TRACE(name);
    if (std::string_view(name) == "r") {
      EXPECT_EQ(load_refiner_object(cached, name, kLabels, b),
                load_refiner_object(plain, name, kLabels, a));
    } else {
      EXPECT_EQ(load_table_search_object(cached, name, ColumnLabelForm::kAsWritten, kLabels, b),
                load_table_search_object(plain, name, ColumnLabelForm::kAsWritten, kLabels, a));
    }
    EXPECT_TRUE(a == b);
    // The logs must match after every load. The warning about the cut number therefore has to
    // appear for each load of "simple", even when its slots come from the cache.
    EXPECT_EQ(cached.log, plain.log);
  }
  // Twelve loads were made, yet each slot may have been requested from the specification only
  // once.
  for (const auto& [slot, n] : cached.reads) EXPECT_EQ(n, 1) << slot;
}

}  // namespace
}  // namespace kivra
