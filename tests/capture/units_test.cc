/*
 * Checks how unit names are merged and collected over in-memory variables, and how the finishing
 * pass rewrites the parent lists of the output object file. A list is an object whose slots with
 * empty text name its members, so the tests build lists by adding slots, run one function and
 * compare the slots in order. The finishing pass both replaces members by their substitutes and
 * drops members that have no ITEM MODEL slot. The fixture must open the output file and fill the
 * optional lists before a function under test is called.
 */
#include "capture/units.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;
using testing::TestRun;
using Slots = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// Joined directly to a target's name, this gives the name of the object that lists its
// substitutes: for A it is the prefix followed by A.
constexpr const char* kSub = "__&&_substitute___";

// A run with an open output object file and in-memory variables.
class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadRun& r = t_.run;
    r.output_path = dir_.file("out");
    ASSERT_EQ(t_.files->create(r.output_path), 0);
    // The three lists exist but are empty from the start, so a test can tell an untouched list
    // from one that was filled.
    for (const char* fixed : {"_parent_object_", "_other_object_", "_substitute_parent_object_"})
      t_.files->create_object(r.output_path, fixed);
    r.object_in_memory = true;
    // Both are optionals: emplace makes them present but empty, which is not the same state as
    // absent.
    r.memory.emplace();
    r.units_list.emplace();
  }

  LoadRun& run() { return t_.run; }
  void member(const std::string& object, const std::string& m) {
    t_.files->add_member(run().output_path, object, m);
  }
  void text(const std::string& object, const std::string& slot, const std::string& value) {
    t_.files->write_slot(run().output_path, object, slot, 'c', value, 0);
  }
  // The ITEM MODEL slot is what keeps a member from being pruned; its value plays no part in these
  // tests.
  void item(const std::string& name) { text(name, "ITEM MODEL", "PUMP"); }
  // `items` substitute for `target`, as an item save with the parent
  // "substitute" registers them.
  void substitute(const std::string& target, const Names& items) {
    // Two registrations are needed: the substitutes go into the target's own object, and that
    // object's name goes into the list of all such objects.
    std::string object = kSub + target;
    for (const auto& i : items) member(object, i);
    member("_substitute_parent_object_", object);
  }

  // Gives name and text of each slot in file order, but not its number, which has to be read with
  // read_slot.
  Slots slots(const std::string& object) {
    return testing::slots_of(*t_.files, run().output_path, object);
  }
  // Text slots are included too, so this equals the member list only for objects without texts of
  // their own.
  Names names(const std::string& object) {
    Names out;
    for (auto& [name, value] : slots(object)) out.push_back(name);
    return out;
  }

  TempDir dir_;
  TestRun t_;
};

TEST_F(UnitsTest, MergeMovesUnitNamesAndLeavesVariableNames) {
  // mm is in both lists and must not appear twice after the merge; the names led by # stay behind
  // because their values are only known later.
  run().units_list = TextVector{"mm"};
  run().units_of_search = TextVector{"mm", "#T", "kg/h", "#FLOWUNIT", "m3/h"};
  merge_search_units(run());
  EXPECT_EQ(*run().units_list, (TextVector{"mm", "kg/h", "m3/h"}));
  EXPECT_EQ(*run().units_of_search, (TextVector{"#T", "#FLOWUNIT"}));
}

TEST_F(UnitsTest, CollectAddsEachLineOfTheUnitVariablesOnce) {
  run().units_list = TextVector{"kg/h"};
  run().units_of_search = TextVector{"#FLOWUNIT", "#EMPTY", "#UNSET"};
  // The value is split at line ends, each line is trimmed and empty lines are skipped. Here kg/h
  // is already listed, so only m3/h and bar are added.
  run().memory->set("#FLOWUNIT", "m3/h\n kg/h \n\nbar");
  run().memory->set("#EMPTY", " ");
  collect_units(run(), "item");
  EXPECT_EQ(*run().units_list, (TextVector{"kg/h", "m3/h", "bar"}));
  // Without a list of unit variables nothing is collected, so kW does not become a fourth entry.
  run().units_of_search.reset();
  run().memory->set("#FLOWUNIT", "kW");
  collect_units(run(), "item");
  EXPECT_EQ(run().units_list->size(), 3u);
}

TEST_F(UnitsTest, PruningDropsMembersWithoutItemModel) {
  item("WITH");
  // This object exists but lacks the model slot, while MISSING has no object at all; both must be
  // dropped.
  text("NO_MODEL", "object name", "NO_MODEL");
  for (const char* m : {"WITH", "NO_MODEL", "MISSING"}) member("_other_object_", m);
  member("_parent_object_", "P");  // P itself has no ITEM MODEL
  member("P", "WITH");
  member("P", "GONE");
  // P stays in the list of parents without a model, since the model is asked of its members and
  // not of P.
  finish_parent_objects(run(), "_parent_object_");
  EXPECT_EQ(names("_other_object_"), (Names{"WITH"}));
  EXPECT_EQ(names("_parent_object_"), (Names{"P"}));
  EXPECT_EQ(names("P"), (Names{"WITH"}));
}

TEST_F(UnitsTest, NothingSavedLeavesTheListsAlone) {
  finish_parent_objects(run(), "_parent_object_");
  EXPECT_TRUE(slots("_parent_object_").empty());
  EXPECT_TRUE(slots("_other_object_").empty());
}

// One row of the substitution table: the members P starts with and the exact order expected
// afterwards.
struct SubstituteCase {
  const char* what;
  std::vector<std::pair<std::string, Names>> substitutes;  // target, its substitutes
  Names members, want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would print the raw bytes of the case.
void PrintTo(const SubstituteCase& c, std::ostream* os) { *os << c.what; }

class SubstituteTest : public UnitsTest, public ::testing::WithParamInterface<SubstituteCase> {};

TEST_P(SubstituteTest, ParentListAfterFinish) {
  const SubstituteCase& c = GetParam();
  // Each name used in the table gets a model, so pruning removes nothing and the result shows
  // substitution alone.
  for (const char* i : {"A", "B", "C", "D", "E", "F", "K", "X", "Y"}) item(i);
  member("_parent_object_", "P");
  for (const auto& m : c.members) member("P", m);
  for (const auto& [target, items] : c.substitutes) substitute(target, items);
  finish_parent_objects(run(), "_parent_object_");
  // In the longer cycle A gives B and C, C gives D, and D leads back to A, which then stays: K, A
  // becomes K, B, A.
  EXPECT_EQ(names("P"), c.want);
}

// Cycles are cut: each member is replaced at most once per list, and a
// substitute leading back to a member it replaced stays as itself.
INSTANTIATE_TEST_SUITE_P(
    Units, SubstituteTest,
    ::testing::Values(
        SubstituteCase{"substitutes go to the end",
                       {{"A", {"B", "C"}}},
                       {"X", "A", "Y"},
                       {"X", "Y", "B", "C"}},
        SubstituteCase{
            "a substitute substituted for", {{"A", {"B", "C"}}, {"B", {"D"}}}, {"A"}, {"C", "D"}},
        SubstituteCase{"a substitute already listed", {{"A", {"K"}}}, {"K", "A"}, {"K"}},
        SubstituteCase{"two ways to one substitute",
                       {{"A", {"B"}}, {"E", {"F"}}, {"F", {"B"}}, {"B", {"D"}}},
                       {"A", "E"},
                       {"D"}},
        SubstituteCase{"an item substituting for itself", {{"A", {"A"}}}, {"A", "K"}, {"K", "A"}},
        SubstituteCase{
            "items substituting for each other", {{"A", {"B"}}, {"B", {"A"}}}, {"A"}, {"A"}},
        SubstituteCase{"a longer cycle",
                       {{"A", {"B", "C"}}, {"C", {"D"}}, {"D", {"A"}}},
                       {"K", "A"},
                       {"K", "B", "A"}}),
    [](const auto& info) {
      std::string name = info.param.what;
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique within the suite.
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Former fault: the member lists were loaded and stored as all the slots of
// a parent, so substitution emptied and pruning deleted the parent's own
// texts. Only the empty slots are members.
TEST_F(UnitsTest, ParentTextsSurviveSubstitutionAndPruning) {
  for (const char* i : {"A", "B"}) item(i);
  member("_parent_object_", "P");
  member("P", "A");
  text("P", "stream names", "A\nB");
  member("P", "NO_MODEL");
  substitute("A", {"B"});
  // This slot has text, so it must not be read as a further substitute for A.
  text(std::string(kSub) + "A", "stream names", "B");  // the substitute's own reference slot

  member("_other_object_", "U");  // an "item" parent
  text("U", "ITEM MODEL", "HEATER");
  text("U", "object name", "U");
  // A stays in U although B substitutes for it: here only the list of P is substituted.
  member("U", "A");

  finish_parent_objects(run(), "_parent_object_");
  // B takes over from A at the end and NO_MODEL is pruned, while the text still names A, because
  // texts are not rewritten.
  EXPECT_EQ(slots("P"), (Slots{{"stream names", "A\nB"}, {"B", ""}}));
  EXPECT_EQ(slots("U"), (Slots{{"ITEM MODEL", "HEATER"}, {"object name", "U"}, {"A", ""}}));
  EXPECT_EQ(names("_other_object_"), (Names{"U"}));
}

// A parent that loses many members is written back whole: its texts, the
// number of a member and the order of what stays must come through.
TEST_F(UnitsTest, ManyPrunedMembersLeaveTextsNumbersAndOrder) {
  member("_parent_object_", "P");
  member("P", "KEPT1");
  for (int i = 0; i < 50; ++i) member("P", "GONE" + std::to_string(i));
  text("P", "stream names", "KEPT1\nKEPT2");
  // The slot has a number but empty text, so it still counts as a member.
  t_.files->write_slot(run().output_path, "P", "KEPT2", 'f', "", 4.5);
  // The members to drop lie on both sides of the text and of KEPT2, so what stays has to close up
  // without changing its order.
  for (int i = 50; i < 100; ++i) member("P", "GONE" + std::to_string(i));
  item("KEPT1");
  item("KEPT2");
  finish_parent_objects(run(), "_parent_object_");
  EXPECT_EQ(slots("P"), (Slots{{"KEPT1", ""}, {"stream names", "KEPT1\nKEPT2"}, {"KEPT2", ""}}));
  std::string value;
  double number = 0;
  t_.files->read_slot(run().output_path, "P", "KEPT2", value, number);
  EXPECT_EQ(number, 4.5);
}

}  // namespace
}  // namespace kivra
