/*
 * Checks how the terminal dialog answers: from a choice or a refusal given in advance, silently
 * when there is no terminal, or by asking over its streams. The last constructor argument says
 * whether there is a terminal, and string streams take its place here. select_items changes the
 * record in place and returns 1 for confirmed or 0 for declined.
 */
#include "host/selection_dialog.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kivra {
namespace {

using Names = std::vector<std::string>;

SelectionRecord record(Names left, Names right) {
  return SelectionRecord{"Title", "Prompt", "Left", "Right", std::move(left), std::move(right)};
}

struct ChoiceCase {
  const char* what;
  Names left, right, chosen;
  Names want_left, want_right;
};

// In the first case C and A are chosen from A, B and C: the right list takes the order of the
// choice, and B stays left. Items not chosen keep their offered order, left list first, which
// gives B, A in the last case.
TEST(SelectionDialog, ChoicePutsTheChosenOfferedItemsOnTheRightInTheirOrder) {
  const ChoiceCase cases[] = {
      {"chosen from both sides", {"A", "B"}, {"C"}, {"C", "A"}, {"B"}, {"C", "A"}},
      {"names not offered are ignored", {"A"}, {"B"}, {"X", "B"}, {"A"}, {"B"}},
      {"a name chosen twice is taken once", {"A", "B"}, {}, {"B", "B"}, {"A"}, {"B"}},
      {"nothing chosen: everything on the left", {"B"}, {"A"}, {}, {"B", "A"}, {}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionRecord r = record(c.left, c.right);
    TerminalSelectionDialog dialog(std::cin, std::cerr, false);
    // Choosing an empty list is not the same as calling nothing: it moves every item to the left,
    // while a dialog without a choice or a terminal confirms the lists as offered.
    dialog.choose(c.chosen);
    EXPECT_EQ(dialog.select_items(0, r), 1);
    EXPECT_EQ(r.left, c.want_left);
    EXPECT_EQ(r.right, c.want_right);
  }
}

TEST(SelectionDialog, DeclineAndNoTerminalAnswerWithoutAsking) {
  // This input would move A if it were read, so the unchanged lists show that nobody asked.
  std::istringstream in("1\ny\n");
  std::ostringstream out;
  SelectionRecord r = record({"A"}, {"B"});
  TerminalSelectionDialog quiet(in, out, false);
  EXPECT_EQ(quiet.select_items(0, r), 1);
  EXPECT_EQ(r.left, Names{"A"});
  EXPECT_EQ(r.right, Names{"B"});
  quiet.decline();
  EXPECT_EQ(quiet.select_items(0, r), 0);
  EXPECT_EQ(out.str(), "");
}

struct AskCase {
  const char* what;
  const char* input;
  int result;
  Names want_left, want_right;
};

// The lists are numbered one after the other, the left first: A=1, B=2 | C=3.
TEST(SelectionDialog, OnATerminalNumbersToggleItemsUntilConfirmedOrDeclined) {
  // In "1,2,3" the numbers keep their meaning for the whole line: A and B go right and C goes
  // left. One bad number voids its line, so "1 9" does not move A either. Declining returns 0 but
  // leaves the moves made so far in the record, so a caller has to look at the result first.
  const AskCase cases[] = {
      {"confirm at once", "y\n", 1, {"A", "B"}, {"C"}},
      {"toggle to the right", "2\ny\n", 1, {"A"}, {"C", "B"}},
      {"numbers refer to the lists as shown", "3 1\ny\n", 1, {"B", "C"}, {"A"}},
      {"commas separate numbers too", "1,2,3\ny\n", 1, {"C"}, {"A", "B"}},
      {"a bad number moves nothing", "1 9\nx\ny\n", 1, {"A", "B"}, {"C"}},
      {"decline", "1\nn\n", 0, {"B"}, {"C", "A"}},
      {"the end of the input declines", "1\n", 0, {"B"}, {"C", "A"}},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.input);
    std::ostringstream out;
    SelectionRecord r = record({"A", "B"}, {"C"});
    TerminalSelectionDialog dialog(in, out, true);
    EXPECT_EQ(dialog.select_items(0, r), c.result);
    EXPECT_EQ(r.left, c.want_left);
    EXPECT_EQ(r.right, c.want_right);
  }
}

TEST(SelectionDialog, TerminalShowsBothListsNumbered) {
  std::istringstream in("y\n");
  std::ostringstream out;
  SelectionRecord r = record({"A"}, {"B", "C"});
  TerminalSelectionDialog dialog(in, out, true);
  ASSERT_EQ(dialog.select_items(0, r), 1);
  EXPECT_NE(out.str().find("Title\nPrompt\n\nLeft:\n  1  A\nRight:\n  2  B\n  3  C\n"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace kivra
