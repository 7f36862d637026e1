/*
 * Holds the remembered table start lines to a simple rule: find gives the index of the first line
 * after a given one that holds the filter, or -1. The lines are added in order after prepare has
 * set the key, so an index is also the place in the test's own vector. find_by_reading works out
 * the same answer line by line, and the tests compare the two on hand-made lines and on generated
 * headers. The last test covers what a change of key resets.
 */
#include "table/table_start_memory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pattern/scanner.h"

namespace kivra {
namespace {

// What find answers, read off every line in turn.
int find_by_reading(const std::vector<std::string>& lines, int after, bool use_filter,
                    const std::string& filter) {
  for (size_t i = static_cast<size_t>(after + 1); i < lines.size(); ++i) {
    if (!use_filter || line_has_stream(lines[i], filter)) return static_cast<int>(i);
  }
  return -1;
}

TableStartMemory remember(const std::vector<std::string>& lines) {
  TableStartMemory m(0);
  m.prepare("key");
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(m.add(lines[i], static_cast<int64_t>(i + 1) * 100), static_cast<int>(i));
  }
  return m;
}

TEST(TableStartMemory, FindsTheFirstLineHoldingTheFilter) {
  const std::vector<std::string> lines = {
      " STREAM ID   S12   S1",                    // 0: S1 ends the line, no blank after it
      " STREAM ID   XS1   S2  \n",                // 1: S1 ends a longer name
      " STREAM ID   S1\tS3 \n",                   // 2: a tab follows S1
      std::string(" STREAM ID   S4\0S5 \n", 20),  // 3: S5 lies past the NUL
      " STREAM ID   S6   S6  \n",                 // 4: the same name twice
      "\n",                                       // 5
  };
  const TableStartMemory m = remember(lines);
  struct Case {
    int after;
    std::string filter;
    int want;
  } cases[] = {
      {-1, "S1", 1},  {1, "S1", 2},   {2, "S1", -1},  {-1, "S12", 0}, {-1, "12", 0},
      {-1, "XS1", 1}, {-1, "S5", -1}, {-1, "S4", -1}, {-1, "S6", 4},  {4, "S6", -1},
      {-1, "ID", 0},  {3, "ID", 4},   {-1, "S3", 2},  {-1, "S2", 1},  {-1, "ID   S1", 2},
      {-1, "", 0},    {-1, "Q", -1},  {0, "", 1},     {-1, "D", 0},   {5, "ID", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.find(c.after, true, c.filter), c.want) << c.after << " '" << c.filter << "'";
    EXPECT_EQ(m.find(c.after, true, c.filter), find_by_reading(lines, c.after, true, c.filter));
  }
  EXPECT_EQ(m.find(-1, false, "none"), 0);
  EXPECT_EQ(m.find(4, false, "none"), 5);
  EXPECT_EQ(m.line(3).text, lines[3]);
  EXPECT_EQ(m.line(3).end, 400);
}

// Names drawn from a small pool that shares endings (and a long one past the
// indexed tails), in headers of many lines: the index gives what reading
// every line gives, for every filter and starting line.
TEST(TableStartMemory, IndexAgreesWithReadingEveryLine) {
  const std::vector<std::string> pool = {"S1",
                                         "S11",
                                         "XS1",
                                         "1",
                                         "A-OUT",
                                         "B-OUT",
                                         "OUT",
                                         "S2",
                                         "FEED-1",
                                         std::string(70, 'L'),
                                         std::string(69, 'L'),
                                         "S\t1"};
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> width(0, 3);
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300 + round * 700; ++i) {
      std::string line = " STREAM ID";
      for (int c = 0; c < 4; ++c)
        line += std::string(1 + static_cast<size_t>(width(rng)), ' ') + pool[pick(rng)];
      // About one line in four ends right after its last name, which then does not count as held
      // there.
      if (width(rng) != 0) line += ' ';
      lines.push_back(line + "\n");
    }
    const TableStartMemory m = remember(lines);
    std::vector<std::string> filters = pool;
    filters.insert(filters.end(), {"", "L", "T", "ID", "S", std::string(64, 'L'), "S 1"});
    for (const std::string& f : filters) {
      // The step grows with after (-1, 0, 1, 2, 3, 4, 6, 8, 11), so early starts are tried one by
      // one and long headers stay quick.
      for (int after = -1; after < static_cast<int>(lines.size()); after += 1 + after / 4) {
        ASSERT_EQ(m.find(after, true, f), find_by_reading(lines, after, true, f))
            << "round " << round << " after " << after << " filter '" << f << "'";
      }
    }
  }
}

// The same key keeps the lines; another key drops them and puts scanned_to back to the 7 given at
// construction.
TEST(TableStartMemory, PrepareWithAnotherKeyForgetsTheLines) {
  TableStartMemory m(7);
  m.prepare("a");
  m.add(" STREAM ID  S1 \n", 20);
  m.scanned_to = 20;
  m.prepare("a");
  EXPECT_EQ(m.find(-1, true, "S1"), 0);
  m.prepare("b");
  EXPECT_EQ(m.size(), 0);
  EXPECT_EQ(m.find(-1, true, "S1"), -1);
  EXPECT_EQ(m.scanned_to, 7);
}

}  // namespace
}  // namespace kivra
