#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/load_fixture.h"

namespace kivra {
namespace {

using testing::LoadFixture;
using testing::Objects;
using testing::Slots;

// A "first" search over one block "BLOCK" whose items are given per test;
// the item "ITEM" gets the slots "a", "b" and "v" from #A, #B and #V.
class ItemSearchTest : public LoadFixture {
 protected:
  std::string run_items(const std::string& report, const Objects& items, Slots search = {},
                        const Slots& global = {}) {
    Slots s = {{"search flag", "first"},    {"start pattern1", "\"BLOCK\""},
               {"object name", "\"ITEM\""}, {"parent", "skip"},
               {"slots object", "slots"},   {"variable object", "_object_in_memory_"}};
    std::string list;
    for (auto& [name, slots] : items) list += name + "\n";
    s.emplace_back("search object", list);
    s.insert(s.end(), search.begin(), search.end());
    Objects objects = {{"_s_all_", {{"s", "search"}}},
                       {"search", s},
                       {"slots", {{"a", "#A"}, {"b", "#B"}, {"v", "#V"}}}};
    for (auto& [name, slots] : items) objects[name] = slots;
    write_report(report);
    write_spec(objects, global);
    EXPECT_EQ(load(), kRunNormalEnd);
    return slot("ITEM", "v");
  }
};

TEST_F(ItemSearchTest, EachItemStartsAgainAtTheBlock) {
  run_items("BLOCK\nB 2\nA 1\nB 3\n", {{"1a", {{"search pattern", "\"A\"\nMS\n#A[N]"}}},
                                       {"2b", {{"search pattern", "\"B\"\nMS\n#B[N]"}}}});
  EXPECT_EQ(slot("ITEM", "a"), "1");
  EXPECT_EQ(slot("ITEM", "b"), "2");
}

// The items of the list are taken in order, each from the block's start,
// at every pass of an "all" search; an empty line of the list is an item
// of no name (it finds nothing), and newlines alone hold no item.
TEST_F(ItemSearchTest, EveryPassTakesTheWholeItemList) {
  struct Case {
    const char* list;
    const char* want;  // a and b of the two blocks
  };
  const Case cases[] = {
      {"1a\n2b", "1 2 3 4"},         {"2b\n1a\n", "1 2 3 4"}, {"1a\n\n2b", "1 2 3 4"},
      {"\n1a\n2b\n\n\n", "1 2 3 4"}, {"1a", "1  3 "},         {"\n\n", "   "},
  };
  const Objects items = {{"1a", {{"search pattern", "\"A\"\nMS\n#A[N]"}}},
                         {"2b", {{"search pattern", "\"B\"\nMS\n#B[N]"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    run_items("BLOCK B1\nB 2\nA 1\nBLOCK B2\nA 3\nB 4\n", items,
              {{"search flag", "all"},
               {"object name", "_NAME"},
               {"start pattern1", "\"BLOCK\"\nMS\n#NAME[ETN]\nMS"},
               {"search object", c.list}});
    EXPECT_EQ(
        slot("B1", "a") + " " + slot("B1", "b") + " " + slot("B2", "a") + " " + slot("B2", "b"),
        c.want);
  }
}

TEST_F(ItemSearchTest, ItemStartLine) {
  struct Case {
    const char* what;
    const char* report;
    const char* want;
    int unsuccessful;  // "Data search not successful" lines
  };
  const Case cases[] = {
      {"found", "BLOCK\nVAL 1\nSECTION\nVAL 2\n", "2", 0},
      {"missing", "BLOCK\nVAL 1\n", "", 1},
      // Met only after the range line: the data scan still runs, from there.
      {"after the range line", "BLOCK\nVAL 1\nRANGE\nVAL 5\nSECTION\nVAL 6\n", "5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t_.status.lines.clear();
    std::string v = run_items(
        c.report,
        {{"item", {{"start pattern", "\"SECTION\""}, {"search pattern", "\"VAL\"\nMS\n#V[N]"}}}},
        {{"range pattern", "\"RANGE\""}});
    EXPECT_EQ(v, c.want);
    int n = 0;
    for (auto& line : t_.status.lines)
      if (line.find("4 Data search not successful") != std::string::npos) ++n;
    EXPECT_EQ(n, c.unsuccessful);
  }
}

TEST_F(ItemSearchTest, LaterItemPatternUsesEarlierValues) {
  run_items("BLOCK\nUNIT kg\nFLOW 5 lb\nFLOW 7 kg\n",
            {{"1unit", {{"search pattern", "\"UNIT\"\nMS\n#A[ETN]\nMS"}}},
             {"2flow", {{"search pattern", "\"FLOW\"\nMS\n#V[N]\nMS\n_A"}}}});
  EXPECT_EQ(slot("ITEM", "v"), "7");
}

struct KindCase {
  const char* what;
  Slots item;  // beside the search pattern "LIST" #V[N,MS]
  const char* want;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class ItemKindTest : public ItemSearchTest, public ::testing::WithParamInterface<KindCase> {};

const char* kList = "BLOCK\nX 9\nLIST 0\n X 1\n X 2\n Y 3\n X 4\n\n X 5\nLIST 6\nEND\nLIST 7\n";

TEST_P(ItemKindTest, ValuesOfTheList) {
  Slots item = {{"search pattern", "\"LIST\"\nMS\n#V[N,MS]"}};
  item.insert(item.end(), GetParam().item.begin(), GetParam().item.end());
  EXPECT_EQ(run_items(kList, {{"item", item}}), GetParam().want);
}

const std::pair<std::string, std::string> kScrollX = {"scroll pattern", "MS\n\"X\"\nMS\n#V[N]"};
const std::pair<std::string, std::string> kScrollY = {"alternate scroll", "MS\n\"Y\"\nMS\n#V[N]"};

INSTANTIATE_TEST_SUITE_P(
    ItemSearch, ItemKindTest,
    ::testing::Values(
        KindCase{"first_line", {}, "0"},
        KindCase{"continue_to_the_stop",
                 {{"special type", "continue"}, {"stop pattern", "\"END\""}},
                 "6"},
        KindCase{
            "continue_to_the_end_of_the_report_finds_nothing", {{"special type", "continue"}}, ""},
        KindCase{"scroll_appends_found_and_list_lines",
                 {{"special type", "scroll"}, kScrollX, kScrollY},
                 "0\n1\n2\n3\n4"},
        KindCase{"scroll_without_alternate_ends_at_other_line",
                 {{"special type", "scroll"}, kScrollX},
                 "0\n1\n2"},
        KindCase{"scroll_without_list_patterns_reads_one_line", {{"special type", "scroll"}}, "0"},
        KindCase{"stop_scroll_ends_before_storing",
                 {{"special type", "scroll"}, kScrollX, kScrollY, {"stop scroll", "MS\n\"Y\""}},
                 "0\n1\n2"},
        KindCase{"item_stop_ends_the_list",
                 {{"special type", "scroll"}, kScrollX, {"stop pattern", "MS\n\"X 2\""}},
                 "0\n1"},
        KindCase{"scroll_last_keeps_the_last_list_line",
                 {{"special type", "scroll last"}, kScrollX, kScrollY},
                 "4"},
        KindCase{
            "scroll_line_num_2",
            {{"special type", "scroll line num"}, kScrollX, kScrollY, {"scroll line num", "2"}},
            "2"},
        KindCase{"scroll_line_num_1",
                 {{"special type", "scroll line num"}, kScrollX, {"scroll line num", "1"}},
                 "1"},
        KindCase{"scroll_line_num_0",
                 {{"special type", "scroll line num"}, kScrollX, {"scroll line num", "0"}},
                 "1"},
        KindCase{"scroll_continue_scrolls_after_the_last_found_line",
                 {{"special type", "scroll continue"}, kScrollX, {"stop pattern", "\"END\""}},
                 "6"},
        KindCase{"other_kind_is_plain", {{"special type", "Scroll"}, kScrollX}, "0"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ItemSearchTest, ScrollListOverAPageBreak) {
  const char* report = "BLOCK\nLIST\n X 1\n\fPAGE 2\nHEADING\n X 99\n X 2\n X 3\nEND\n";
  Objects items = {{"item",
                    {{"search pattern", "\"LIST\""},
                     {"special type", "scroll"},
                     kScrollX,
                     {"top skip size", "3"}}}};
  EXPECT_EQ(run_items(report, items, {}, {{"page breaks", "12"}}), "1\n2\n3");
  items["item"].back().second = "0";
  EXPECT_EQ(run_items(report, items, {}, {{"page breaks", "12"}}), "1");
}

TEST_F(ItemSearchTest, ScrollStopsAfterFiveHundredAndOneLines) {
  std::string report = "BLOCK\nLIST\n";
  for (int i = 1; i <= 600; ++i) report += " X " + std::to_string(i) + "\n";
  Objects items = {
      {"item", {{"search pattern", "\"LIST\""}, {"special type", "scroll last"}, kScrollX}}};
  EXPECT_EQ(run_items(report, items), "501");
  EXPECT_EQ(t_.util.messages, std::vector<std::string>{"Terminating scroll after 500 lines"});
}

TEST_F(ItemSearchTest, ScrollToTheLastLineOfTheReport) {
  Objects items = {
      {"item", {{"search pattern", "\"LIST\""}, {"special type", "scroll"}, kScrollX}}};
  EXPECT_EQ(run_items("BLOCK\nLIST\n X 1\n X 2", items), "1\n2");
  EXPECT_EQ(run_items("BLOCK\nLIST\n X 1\n X 2\n", items), "1\n2");
}

// Each item reads the block again from its start, the lines earlier items
// read coming from memory: the items find what reading every line from the
// report finds, whatever lines lie between, whichever item read them first.
TEST_F(ItemSearchTest, ItemsFindTheSameLinesWhenTheBlockIsReadAgain) {
  struct Case {
    const char* what;
    std::string report;
    const char* want;  // a, b and v
  };
  const std::string piece_line = "C 5 " + std::string(1100, 'x') + "\n";  // in two pieces
  std::string many;  // more lines than the report remembers
  for (int i = 0; i < 300; ++i) many += "FILL " + std::to_string(i) + "\n";
  const Case cases[] = {
      {"plain lines", "BLOCK\nA 1\nB 2\nC 3\n", "1 2 3"},
      {"line end CR LF", "BLOCK\r\nA 1\r\nB 2\r\nC 3\r\n", "1 2 3"},
      {"a line in pieces between", "BLOCK\nA 1\n" + piece_line + "B 2\nC 3\n", "1 2 5"},
      {"the last line without line end", "BLOCK\nC 3\nA 1\nB 2", "1 2 3"},
      {"more lines than remembered", "BLOCK\nA 1\n" + many + "B 2\nC 3\n", "1 2 3"},
      {"an item that reads to the end", "BLOCK\nC 3\nB 2\n", " 2 3"},
  };
  // B first, so that the other items read again lines it passed over.
  const Objects items = {{"1b", {{"search pattern", "\"B\"\nMS\n#B[N]"}}},
                         {"2a", {{"search pattern", "\"A\"\nMS\n#A[N]"}}},
                         {"3v", {{"search pattern", "\"C\"\nMS\n#V[N]"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run_items(c.report, items);
    EXPECT_EQ(slot("ITEM", "a") + " " + slot("ITEM", "b") + " " + slot("ITEM", "v"), c.want);
  }
}

// Former fault: with the variables kept in an object, the list variables of
// a scroll item were never reset, so every block's item also held the lines
// of all earlier blocks.
TEST_F(ItemSearchTest, ScrollValuesBelongToTheirOwnBlock) {
  const char* report = "BLOCK B1\nLIST\n X 1\n X 2\n\nBLOCK B2\nLIST\n X 3\n\nBLOCK B3\nNONE\n";
  Objects items = {
      {"item", {{"search pattern", "\"LIST\""}, {"special type", "scroll"}, kScrollX}}};
  for (const char* store : {"vars", "_object_in_memory_"}) {
    SCOPED_TRACE(store);
    run_items(report, items,
              {{"search flag", "all"},
               {"object name", "_NAME"},
               {"start pattern1", "\"BLOCK\"\nMS\n#NAME[ETN]\nMS"},
               {"variable object", store}});
    EXPECT_EQ(slot("B1", "v"), "1\n2");
    EXPECT_EQ(slot("B2", "v"), "3");
    EXPECT_EQ(slot("B3", "v"), "");
  }
}

}  // namespace
}  // namespace kivra
