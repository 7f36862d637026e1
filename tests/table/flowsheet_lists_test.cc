/*
 * Checks that a FlowsheetList loaded from an object file finds and removes members by name, and
 * that storing it writes back just the members left. The fixture writes the members as slots of
 * one object, the list loads them through the run, and the slots are read back from the file for
 * comparison.
 */
#include "table/flowsheet_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace kivra {
namespace {

struct Member {
  std::string name, text;
  double number;
};

// A list "stream_list" of `members` in the specification "spec" of `dir`,
// loaded into `list`.
class FlowsheetListTest : public ::testing::Test {
 protected:
  void write(const std::vector<Member>& members) {
    ObjectFiles& f = *t_.files;
    ASSERT_EQ(f.create(path_), 0);
    f.create_object(path_, kStreamList);
    for (const Member& m : members) f.write_slot(path_, kStreamList, m.name, 'f', m.text, m.number);
    // The list gets only the run, so this path leads it to the file; write() must come before
    // load().
    t_.run.spec_path = path_;
  }
  SlotList read_back() {
    SlotList slots;
    EXPECT_EQ(t_.files->read_slots(path_, kStreamList, slots), kSlotRead);
    return slots;
  }

  testing::TempDir dir_;
  std::string path_ = dir_.file("spec");
  testing::TestRun t_;
  FlowsheetList list_;
};

TEST_F(FlowsheetListTest, NamesAreFoundByPositionUntilRemoved) {
  write({{"S1", "", 0}, {"S12", "", 0}, {"", "", 0}, {"FEED-1", "", 0}});
  list_.load(t_.run, kStreamList);
  EXPECT_EQ(list_.count(), 4);
  struct Case {
    std::string name;
    size_t position;
  } cases[] = {{"S1", 0},
               {"S12", 1},
               {"", 2},
               {"FEED-1", 3},
               {"S", FlowsheetList::kAbsent},
               {"S2", FlowsheetList::kAbsent}};
  // Only whole names match: "S" begins both "S1" and "S12" yet is absent, while the empty name is
  // a member like the others.
  for (const Case& c : cases) EXPECT_EQ(list_.position_of(c.name), c.position) << c.name;
  std::string first;
  list_.remove("S1");
  list_.remove("S1");  // an absent member is no error
  list_.remove("S7");
  EXPECT_EQ(list_.count(), 3);
  EXPECT_FALSE(list_.contains("S1"));
  // Removal leaves a gap instead of shifting positions: 0 is vacant, "S12" stays at 1, and first()
  // skips the gap.
  EXPECT_FALSE(list_.holds(0));
  EXPECT_TRUE(list_.holds(1));
  EXPECT_TRUE(list_.first(first));
  EXPECT_EQ(first, "S12");
  for (const char* name : {"S12", "", "FEED-1"}) list_.remove(name);
  EXPECT_FALSE(list_.first(first));
  // On an empty list first() also clears its argument, which held "S12".
  EXPECT_EQ(first, "");
}

// The members left are written back with their texts and numbers (a
// negative zero too).
TEST_F(FlowsheetListTest, StoreWritesTheMembersLeftAsTheyWere) {
  const std::vector<Member> members = {
      {"S1", "", 0}, {"S2", "two", 2.5}, {"S3", "", -0.0}, {"S4", "four", 0}, {"S5", "", 7}};
  write(members);
  const SlotList before = read_back();
  list_.load(t_.run, kStreamList);
  list_.store(t_.run);
  SlotList after = read_back();
  EXPECT_EQ(after.names, before.names);
  list_.remove("S1");
  list_.remove("S4");
  list_.store(t_.run);
  after = read_back();
  EXPECT_EQ(after.names, (std::vector<std::string>{"S2", "S3", "S5"}));
  // j advances only for members left, so S2, S3 and S5 at i = 1, 2, 4 pair with j = 0, 1, 2.
  for (size_t i = 0, j = 0; i < before.names.size(); ++i) {
    if (before.names[i] == "S1" || before.names[i] == "S4") continue;
    EXPECT_EQ(after.texts[j], before.texts[i]) << before.names[i];
    // -0.0 == 0.0 holds, so only the sign bit shows a lost negative zero.
    EXPECT_EQ(std::signbit(after.numbers[j]), std::signbit(before.numbers[i])) << before.names[i];
    EXPECT_EQ(after.numbers[j], before.numbers[i]) << before.names[i];
    ++j;
  }
}

}  // namespace
}  // namespace kivra
