/*
 * Checks the entry points that start a load, parse the preview switch and copy a data file. The
 * load tests work in a temporary current directory, since the timing report and the files they
 * name are relative to it. The run keeps its arguments between calls, so the fixture fills them
 * with "old-" values: a call refused early leaves those in place, while an accepted one replaces
 * them all. The result and the run's own status are checked apart, because a run that fails still
 * returns 1.
 */
#include "run/entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;
using testing::TestRun;

// The two places after "-p" are examined, in either order: "-pxd" has its d in the fourth place
// and counts, while in "-pxxd" it comes fifth and is ignored.
TEST(PreviewSwitch, OptionsComeFromTheThirdAndFourthCharacters) {
  struct Case {
    const char* text;
    bool preview, skip_scan, show_dialog;
  } cases[] = {
      {"-p", true, false, false},      {"-pd", true, true, false},  {"-ps", true, false, true},
      {"-pds", true, true, true},      {"-psd", true, true, true},  {"-pxd", true, true, false},
      {"-pxxd", true, false, false},   {"-pdx", true, true, false}, {"p", false, false, false},
      {"x-p", false, false, false},    {"", false, false, false},   {"-", false, false, false},
      {"mylist", false, false, false},
  };
  for (const Case& c : cases) {
    PreviewSwitch p = parse_preview_switch(c.text);
    EXPECT_EQ(p.preview, c.preview) << c.text;
    EXPECT_EQ(p.skip_scan, c.skip_scan) << c.text;
    EXPECT_EQ(p.show_dialog, c.show_dialog) << c.text;
  }
}

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current directory belongs to the whole process, so it is saved here for TearDown to
    // restore before dir_ is destroyed.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    t_.run.args = LoadArgs{"old-spec", "old-report", "old-output", "old-switches", "old-sel"};
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  TempDir dir_;
  TestRun t_;
  std::filesystem::path old_cwd_;
};

TEST_F(EntryTest, NullRequiredArgumentsRunNothingAndKeepTheArguments) {
  const char* spec = "s";
  const char* e = "";
  // Each row has one null and otherwise values that are accepted, empty strings among them, so the
  // null alone explains the refusal. The selection passed after them may be null.
  const char* args[4][4] = {
      {nullptr, e, e, e}, {spec, nullptr, e, e}, {spec, e, nullptr, e}, {spec, e, e, nullptr}};
  for (auto& a : args) {
    LoadOutcome o = load_data(t_.run, 0, a[0], a[1], a[2], a[3], nullptr);
    EXPECT_EQ(o.result, 0);
    EXPECT_FALSE(o.ran);
  }
  EXPECT_EQ(t_.run.args.spec, "old-spec");
  EXPECT_TRUE(t_.status.lines.empty());
  EXPECT_FALSE(std::filesystem::exists("time.rpt"));
}

TEST_F(EntryTest, ArgumentArrayCountRules) {
  const char* args[] = {"spec-a", "rep", "out", "list", "sel-file", "ignored"};
  // Three entries are too few, and the call returns before storing any of them.
  EXPECT_EQ(load_data_args(t_.run, 0, args, 3), 0);
  EXPECT_EQ(t_.run.args.spec, "old-spec");

  // Four entries: no selection, so no selection step; the run takes place.
  EXPECT_EQ(load_data_args(t_.run, 0, args, 4), 1);
  EXPECT_EQ(t_.run.args.spec, "spec-a");
  EXPECT_EQ(t_.run.args.switches, "list");
  EXPECT_EQ(t_.run.args.selection, "");

  // Five or more: entry 4 is the selection; a selection that cannot be used
  // stops the call before any run.
  EXPECT_EQ(load_data_args(t_.run, 0, args, 6), 0);
  // The result was 0, yet the selection is stored: arguments are taken over before the selection
  // step runs. The sixth entry has no effect.
  EXPECT_EQ(t_.run.args.selection, "sel-file");
}

TEST_F(EntryTest, SecondCallReplacesEveryArgumentIncludingTheSelection) {
  load_data(t_.run, 0, "one", "r1", "o1", "s1", "sel");
  // A null selection is stored as empty instead of leaving "sel" from the first call.
  load_data(t_.run, 0, "two", "", "", "", nullptr);
  EXPECT_EQ(t_.run.args.spec, "two");
  EXPECT_EQ(t_.run.args.report, "");
  EXPECT_EQ(t_.run.args.output, "");
  EXPECT_EQ(t_.run.args.switches, "");
  EXPECT_EQ(t_.run.args.selection, "");
}

TEST_F(EntryTest, ArgumentLongerThanItsFieldIsRefusedNotCut) {
  // The limit lies between these two lengths: 511 characters are accepted and 512 refused. The
  // accepted name belongs to no file, but the result is still 1 because the run took place.
  std::string long_path(512, 'a');
  LoadOutcome o = load_data(t_.run, 0, long_path.c_str(), "", "", "", nullptr);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(t_.run.args.spec, "old-spec");
  std::string fits(511, 'b');
  EXPECT_EQ(load_data(t_.run, 0, fits.c_str(), "", "", "", nullptr).result, 1);
}

TEST_F(EntryTest, FailedRunStillReturnsOneAndWritesTheTimingReport) {
  LoadOutcome o = load_data(t_.run, 0, "missing-spec", "", "", "", "");
  EXPECT_EQ(o.result, 1);
  EXPECT_TRUE(o.ran);
  EXPECT_EQ(o.status, kRunFileError);
  std::string text = testing::read_file("time.rpt");
  // The match covers the whole text, so a line end after the last SEC would fail it.
  std::regex form(
      "Start time : (\\d+) SEC\nFinish time : (\\d+) SEC\n\nTotal processing time : (\\d+) SEC");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, form)) << text;
  // The total must agree with the two printed times, whatever the clock said.
  EXPECT_EQ(std::stoll(m[2]) - std::stoll(m[1]), std::stoll(m[3]));
}

TEST_F(EntryTest, PreviewSwitchDoesNotUseTheSelectionStep) {
  // The selection file does not exist: the selection step would refuse it,
  // but a preview switch hands it to the preview instead.
  // The preview itself then stops at the missing specification.
  LoadOutcome o = load_data(t_.run, 0, "missing-spec", "", "", "-p", "no-such-selection");
  EXPECT_EQ(o.result, 0);
  // Stops the test here if there is no message, as back() needs one.
  ASSERT_FALSE(t_.util.messages.empty());
  EXPECT_EQ(t_.util.messages.back(), "Preview: cannot open the specification file missing-spec");
  // Cleared so that the last check sees the second call alone, which the selection step refuses
  // without a message.
  t_.util.messages.clear();
  o = load_data(t_.run, 0, "missing-spec", "", "", "list", "no-such-selection");
  EXPECT_EQ(o.result, 0);
  EXPECT_TRUE(t_.util.messages.empty());
}

TEST_F(EntryTest, CopyNeedsASourceThatOpens) {
  EXPECT_EQ(copy_data(*t_.files, t_.util, nullptr, "b"), 0);
  EXPECT_EQ(copy_data(*t_.files, t_.util, "missing", "b"), 0);
  // A source that doesn't open must not leave an empty target behind.
  EXPECT_FALSE(std::filesystem::exists("b.kvo"));

  // Builds a real source first; it has to be closed with close_keep before copy_data can open it
  // by name.
  ASSERT_EQ(t_.files->create("a"), 0);
  t_.files->write_slot("a", "obj", "slot", 'c', "value", 0);
  ASSERT_EQ(t_.files->close_keep("a"), 0);
  EXPECT_EQ(copy_data(*t_.files, t_.util, "a", "b"), 1);
  // Reads the slot back through the copy, so the contents are checked and not just the file's
  // existence.
  ASSERT_EQ(t_.files->open_read("b"), 0);
  std::string text;
  double n = 0;
  t_.files->read_slot("b", "obj", "slot", text, n);
  EXPECT_EQ(text, "value");
  t_.files->close_discard("b");
}

}  // namespace
}  // namespace kivra
