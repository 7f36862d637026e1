/*
 * Runs the preview scan and the choice of models on real object files in a temporary directory,
 * with a fake dialog and a utility that records its messages. A test writes a specification and a
 * report, calls preview() and then reads the selection file "sel". The scan puts the models it
 * finds into __Selected_Items__, the dialog may narrow or reorder them, and the searches to run
 * end up numbered in _s_all_preview_. The selection file outlives a call, so a second preview in
 * the same test builds on the first one's findings and last confirmed choice.
 */
#include "preview/preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;
using Names = std::vector<std::string>;
using Slots = std::vector<std::pair<std::string, std::string>>;
namespace fs = std::filesystem;

// Report lines "MODEL name" show that the report holds a model.
std::string model_pattern(const std::string& name) { return "MS\n\"MODEL\"\nMS\n\"" + name + "\""; }
// Patterns are written one token to a line. This one matches the report line UNIT OPERATIONS, and
// kStop matches END OF UNITS.
const char* kStart = "MS\n\"UNIT OPERATIONS\"";
const char* kStop = "MS\n\"END OF UNITS\"";

// A dialog that records what it was offered and answers as told.
class FakeDialog : public SelectionDialog {
 public:
  // The record is copied before it is changed, so offered shows what the caller passed in. The
  // answer replaces only the right list, and it does so even when result is 0, which lets a test
  // decline with an edited record. The parameter parent hides the member, hence this->.
  int select_items(intptr_t parent, SelectionRecord& record) override {
    ++shown;
    offered = record;
    this->parent = parent;
    if (answer_right) record.right = *answer_right;
    return result;
  }
  // What select_items returns: 1 confirms the choice, 0 declines it.
  int result = 1;
  std::optional<Names> answer_right;  // the user's choice; unset: as offered
  int shown = 0;
  intptr_t parent = 0;
  SelectionRecord offered;
};

class PreviewTest : public ::testing::Test {
 protected:
  // Object files are named without a directory, so the working directory has to be the temporary
  // one for "sel" to mean sel.kvo in there. The working directory belongs to the whole process, so
  // TearDown must put the old one back for the tests that follow.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(dir_.path());
    // The host only borrows plain pointers to members of the fixture, which own the objects and
    // have to outlive every call made through it.
    host_ = PreviewHost{files_.get(), &util_, &dialog_};
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  // The specification: models A, B and C with their search lists, two
  // mandatory searches, and `patterns` as extra slots of the preview patterns.
  void write_spec(const Slots& patterns = {{"start pattern", kStart}, {"stop pattern", kStop}}) {
    std::map<std::string, Slots> objects = {
        {"_ims_mandatory_", {{"global", ""}, {"streams", ""}}},
        {"_s_all_ims_ref_", {{"A", "a_searches"}, {"B", "b_searches"}, {"C", "c_searches"}}},
        {"a_searches", {{"pump1", ""}, {"pump2", ""}}},
        {"b_searches", {{"heater", ""}}},
        {"c_searches", {{"flash", ""}}},
    };
    // The start and stop patterns share one object with the models, so they go in as ordinary
    // slots ahead of A, B and C. With empty patterns only the three models remain and the scan has
    // no bounds.
    Slots preview = patterns;
    for (const char* m : {"A", "B", "C"}) preview.emplace_back(m, model_pattern(m));
    objects["_preview_patterns_"] = preview;
    write_file("spec", objects);
  }

  // Removes the old file first, so nothing from an earlier round of a loop survives. A failed
  // ASSERT_EQ leaves only this helper; the calling test goes on.
  void write_file(const std::string& name, const std::map<std::string, Slots>& objects) {
    fs::remove(name + ".kvo");
    ASSERT_EQ(files_->create(name), 0);
    for (auto& [object, slots] : objects) {
      files_->create_object(name, object);
      for (auto& [slot, value] : slots) files_->write_slot(name, object, slot, 'c', value, 0);
    }
    ASSERT_EQ(files_->close_keep(name), 0);
  }

  void write_report(const std::string& text) { dir_.write("report.txt", text); }

  // The flags read in the order skip_scan, show_dialog: preview(false, true) scans and asks,
  // preview(true, false) does neither. The 7 is an arbitrary window handle that the dialog test
  // looks for again.
  PreviewResult preview(bool skip_scan, bool show_dialog, std::string_view report = "report.txt") {
    return preview_and_select(host_,
                              PreviewRequest{7, "spec", "sel", report, skip_scan, show_dialog});
  }

  // The result "(absent)" tells a missing object from one that exists without members, which gives
  // an empty list. The file is closed again before returning, so that the next preview can open
  // it.
  Names members(const std::string& object, const std::string& file = "sel") {
    EXPECT_EQ(files_->open_read(file), 0);
    std::optional<Names> names = files_->load_members(file, object);
    files_->close_discard(file);
    return names ? *names : Names{"(absent)"};
  }

  // Returns slot names with their values, so a comparison checks the numbering and the order of
  // the searches as well as which ones are there.
  Slots preview_list() {
    EXPECT_EQ(files_->open_read("sel"), 0);
    Slots slots = testing::slots_of(*files_, "sel", "_s_all_preview_");
    files_->close_discard("sel");
    return slots;
  }

  // Declared first and so destroyed last: the object-file library in files_ is gone before the
  // directory that holds its files.
  TempDir dir_;
  std::unique_ptr<ObjectFiles> files_ = make_sqlite_object_files(ObjectFileOptions{.sync = false});
  testing::RecordingUtility util_;
  FakeDialog dialog_;
  PreviewHost host_;
  fs::path old_cwd_;
};

// One report and the models the scan must find in it, in the order of the models and not of the
// report.
struct ScanCase {
  const char* what;
  const char* report;
  bool bounded;  // start and stop patterns set
  Names found;
};

// Calls the scan directly, without dialog or search list. In the first case MODEL B stands above
// the start line and is dropped, which leaves A and C. If the start line never appears, the scan
// falls back to the whole report, so B and C are found in the second case.
TEST_F(PreviewTest, ScanFindsTheModelsBetweenTheStartAndStopLines) {
  const ScanCase cases[] = {
      {"models below the start line only",
       "MODEL B\nUNIT OPERATIONS\nMODEL A\nMODEL C\n",
       true,
       {"A", "C"}},
      {"no start line found: from the top", "MODEL B\nMODEL C\n", true, {"B", "C"}},
      {"without a start pattern: from the top",
       "MODEL B\nUNIT OPERATIONS\nMODEL A\n",
       false,
       {"A", "B"}},
      {"a model after the stop line is not found",
       "UNIT OPERATIONS\nMODEL A\nEND OF UNITS\nMODEL C\n",
       true,
       {"A"}},
      {"a model before the start line is not found",
       "MODEL A\nUNIT OPERATIONS\nEND OF UNITS\nMODEL A\n",
       true,
       {}},
      {"a model found twice is listed once in model order",
       "UNIT OPERATIONS\nMODEL C\nMODEL A\nMODEL C\n",
       true,
       {"A", "C"}},
      {"without a stop pattern the scan goes to the end",
       "UNIT OPERATIONS\nEND OF UNITS\nMODEL B\n",
       false,
       {"B"}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Slots{} is passed explicitly because leaving the argument out would bring in the default
    // start and stop patterns.
    write_spec(c.bounded ? Slots{{"start pattern", kStart}, {"stop pattern", kStop}} : Slots{});
    write_report(c.report);
    std::string error;
    ASSERT_EQ(scan_preview_models(*files_, "spec", "sel", "report.txt", error),
              ModelScanResult::kDone)
        << error;
    EXPECT_EQ(members("__All_Items__"), (Names{"A", "B", "C"}));
    // The selection file is kept between the cases, so each scan also has to replace the earlier
    // findings: the first case leaves A and C, and the second must end with B and C.
    EXPECT_EQ(members("__Selected_Items__"), c.found);
  }
}

// Without the dialog the found models are the selection: the mandatory
// searches first, then each found model's searches, numbered from 1.
TEST_F(PreviewTest, WithoutDialogTheSearchListHoldsMandatoryThenFoundModelsSearches) {
  write_spec();
  // The report names C before A, yet the list follows the order of the models: A brings pump1 and
  // pump2 as 3 and 4, then C brings flash as 5.
  write_report("UNIT OPERATIONS\nMODEL C\nMODEL A\n");
  PreviewResult r = preview(false, false);
  ASSERT_EQ(r.outcome, PreviewOutcome::kLoad) << r.message;
  EXPECT_EQ(dialog_.shown, 0);
  EXPECT_EQ(
      preview_list(),
      (Slots{{"1", "global"}, {"2", "streams"}, {"3", "pump1"}, {"4", "pump2"}, {"5", "flash"}}));
}

// A last choice and a report, with the two lists the dialog must then offer.
struct OfferCase {
  const char* what;
  Names last;  // the last confirmed choice
  const char* report;
  Names left, right;
};

// The right list is the last choice cut down to the models found, and the left list is the rest of
// the models found. With the last choice B, C and a report holding A and C, B drops out, C goes
// right and A goes left. An empty last choice puts every model found on the right.
TEST_F(PreviewTest, DialogOffersTheFoundModelsWithTheLastChoiceOnTheRight) {
  const OfferCase cases[] = {
      {"first preview: every found model on the right",
       {},
       "UNIT OPERATIONS\nMODEL A\nMODEL C\n",
       {},
       {"A", "C"}},
      {"last choice B and C, found A and C",
       {"B", "C"},
       "UNIT OPERATIONS\nMODEL A\nMODEL C\n",
       {"A"},
       {"C"}},
      {"the right list keeps the order of the last choice",
       {"C", "A"},
       "UNIT OPERATIONS\nMODEL A\nMODEL B\nMODEL C\n",
       {"B"},
       {"C", "A"}},
      {"nothing found: nothing offered", {"A"}, "UNIT OPERATIONS\n", {}, {}},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_spec();
    // The file is written anew for each case because confirming the dialog stores its answer as
    // the last choice, which would otherwise leak into the next case.
    std::map<std::string, Slots> sel;
    Slots last;
    for (const std::string& m : c.last) last.emplace_back(m, "");
    sel["__Last_Run_Selections__"] = last;
    write_file("sel", sel);
    write_report(c.report);
    ASSERT_EQ(preview(false, true).outcome, PreviewOutcome::kLoad);
    EXPECT_EQ(dialog_.offered.left, c.left);
    EXPECT_EQ(dialog_.offered.right, c.right);
  }
  // The handle and the texts are the same for each case, so checking what the dialog recorded in
  // the last round is enough.
  EXPECT_EQ(dialog_.parent, 7);
  EXPECT_EQ(dialog_.offered.title, "Load Preview");
  EXPECT_EQ(dialog_.offered.prompt, "Select the simulator models to be loaded");
  EXPECT_EQ(dialog_.offered.left_caption, "Simulator Models not Selected");
  EXPECT_EQ(dialog_.offered.right_caption, "Selected Simulator Models");
}

TEST_F(PreviewTest, ConfirmedChoiceBecomesTheSelectionAndTheLastChoice) {
  write_spec();
  write_report("UNIT OPERATIONS\nMODEL A\nMODEL B\nMODEL C\n");
  // The answer reverses the offered order of B and C. That order must carry through to the list:
  // flash, the search of C, becomes 3 and heater, the search of B, becomes 4.
  dialog_.answer_right = Names{"C", "B"};
  ASSERT_EQ(preview(false, true).outcome, PreviewOutcome::kLoad);
  EXPECT_EQ(members("__Selected_Items__"), (Names{"C", "B"}));
  EXPECT_EQ(members("__Last_Run_Selections__"), (Names{"C", "B"}));
  EXPECT_EQ(preview_list(),
            (Slots{{"1", "global"}, {"2", "streams"}, {"3", "flash"}, {"4", "heater"}}));
}

TEST_F(PreviewTest, DeclinedDialogKeepsTheEarlierChoiceAndWritesNoSearchList) {
  write_spec();
  write_report("UNIT OPERATIONS\nMODEL A\nMODEL C\n");
  dialog_.answer_right = Names{"A"};
  ASSERT_EQ(preview(false, true).outcome, PreviewOutcome::kLoad);
  Slots list = preview_list();

  // The fake writes C into the record before it returns 0, so the checks below show that an edited
  // record has no effect once the dialog is declined.
  dialog_.answer_right = Names{"C"};
  dialog_.result = 0;
  EXPECT_EQ(preview(false, true).outcome, PreviewOutcome::kDeclined);
  EXPECT_EQ(members("__Last_Run_Selections__"), (Names{"A"}));
  EXPECT_EQ(preview_list(), list);
}

// -pd: no scan, no dialog; the list is built from the previous findings even
// though the report now holds other models.
TEST_F(PreviewTest, SkippedScanReusesTheEarlierFindings) {
  write_spec();
  write_report("UNIT OPERATIONS\nMODEL A\nMODEL C\n");
  ASSERT_EQ(preview(false, false).outcome, PreviewOutcome::kLoad);
  write_report("UNIT OPERATIONS\nMODEL B\n");
  ASSERT_EQ(preview(true, false).outcome, PreviewOutcome::kLoad);
  EXPECT_EQ(members("__Selected_Items__"), (Names{"A", "C"}));
  EXPECT_EQ(
      preview_list(),
      (Slots{{"1", "global"}, {"2", "streams"}, {"3", "pump1"}, {"4", "pump2"}, {"5", "flash"}}));
}

TEST_F(PreviewTest, RepeatedPreviewRenumbersTheSearchListFromOne) {
  write_spec();
  write_report("UNIT OPERATIONS\nMODEL A\nMODEL B\nMODEL C\n");
  ASSERT_EQ(preview(false, false).outcome, PreviewOutcome::kLoad);
  // Two mandatory searches, two for A and one each for B and C make six. Adding to the old list
  // instead of replacing it would give more on the second run.
  ASSERT_EQ(preview_list().size(), 6u);
  ASSERT_EQ(preview(false, false).outcome, PreviewOutcome::kLoad);
  EXPECT_EQ(preview_list().size(), 6u);
  // A shorter list replaces the longer one whole.
  write_report("UNIT OPERATIONS\nMODEL B\n");
  ASSERT_EQ(preview(false, false).outcome, PreviewOutcome::kLoad);
  EXPECT_EQ(preview_list(), (Slots{{"1", "global"}, {"2", "streams"}, {"3", "heater"}}));
}

TEST_F(PreviewTest, ModelWithoutAUsableSearchReferenceContributesNothing) {
  write_spec();
  // A now refers to an object that does not exist, and C has no reference at all. Both are still
  // found in the report, but only B adds a search, and it gets number 3 without a gap. close_keep
  // is needed for the preview to see the changes.
  ASSERT_EQ(files_->open("spec"), 0);
  files_->write_slot("spec", "_s_all_ims_ref_", "A", 'c', "no_such_object", 0);
  files_->delete_slot("spec", "_s_all_ims_ref_", "C");
  ASSERT_EQ(files_->close_keep("spec"), 0);
  write_report("UNIT OPERATIONS\nMODEL A\nMODEL B\nMODEL C\n");
  ASSERT_EQ(preview(false, false).outcome, PreviewOutcome::kLoad);
  EXPECT_EQ(preview_list(), (Slots{{"1", "global"}, {"2", "streams"}, {"3", "heater"}}));
}

// No report to scan: the user is told, and the earlier findings are used.
TEST_F(PreviewTest, NoReportIsToldAndTheEarlierFindingsAreUsed) {
  write_spec();
  // Stands for the findings of an earlier scan: B alone, whose search is heater.
  write_file("sel", {{"__Selected_Items__", {{"B", ""}}}});
  // Reading /dev/zero never reaches an end, so it has to be refused for not being a regular file
  // before any scan begins. The "." is the temporary directory itself.
  struct {
    const char* report;
    const char* message;
  } cases[] = {
      {"", "Preview: no report was given, so no report was scanned"},
      {"missing.txt",
       "Preview: cannot open the report missing.txt: No such file or directory, so no report "
       "was scanned"},
      {"/dev/zero",
       "Preview: cannot open the report /dev/zero: not a regular file, so no report "
       "was scanned"},
      {".", "Preview: cannot open the report .: a folder, so no report was scanned"},
  };
  for (auto& c : cases) {
    // The utility collects messages across calls. Clearing them lets the comparison below require
    // exactly one message for each case.
    util_.messages.clear();
    ASSERT_EQ(preview(false, false, c.report).outcome, PreviewOutcome::kLoad);
    EXPECT_EQ(util_.messages, Names{c.message});
    EXPECT_EQ(members("__Selected_Items__"), Names{"B"});
    EXPECT_EQ(preview_list(), (Slots{{"1", "global"}, {"2", "streams"}, {"3", "heater"}}));
  }
}

// Former bugs.

// The selection file was looked for under a name the object-file library
// never gives its files, so every scan created it anew and the last run's
// choice was lost.
TEST_F(PreviewTest, ScanKeepsTheLastChoiceOfAnExistingSelectionFile) {
  write_spec();
  write_report("UNIT OPERATIONS\nMODEL A\nMODEL B\n");
  dialog_.answer_right = Names{"B"};
  ASSERT_EQ(preview(false, true).outcome, PreviewOutcome::kLoad);
  // From here the fake confirms what it is offered. With the last choice kept, A is on the left
  // and B on the right; if it were lost, both would be on the right and the left list would be
  // empty.
  dialog_.answer_right.reset();
  ASSERT_EQ(preview(false, true).outcome, PreviewOutcome::kLoad);
  EXPECT_EQ(dialog_.offered.left, Names{"A"});
  EXPECT_EQ(dialog_.offered.right, Names{"B"});
  EXPECT_EQ(members("__Last_Run_Selections__"), Names{"B"});
}

// Each failure must reach the user once and come back in the result with the same text. The
// never-made case skips the scan, and only a scan may create the selection file, so the file must
// still be absent at the end. The junk file has to keep its content.
TEST_F(PreviewTest, SelectionFileThatCannotBeUsedIsAnErrorTheUserSees) {
  write_spec();
  write_report("UNIT OPERATIONS\nMODEL A\n");
  dir_.write("junk.kvo", "not an object file");
  struct {
    const char* selection;
    bool skip_scan;
    const char* message_start;
  } cases[] = {
      {"", false, "Preview: a preview needs a selection object file"},
      {"no-such-dir/sel", false, "Preview: cannot create the selection file no-such-dir/sel"},
      {"junk", false, "Preview: cannot open the selection file junk"},
      {"never-made", true, "Preview: the selection file never-made does not exist"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.selection);
    util_.messages.clear();
    PreviewResult r = preview_and_select(
        host_, PreviewRequest{0, "spec", c.selection, "report.txt", c.skip_scan, false});
    EXPECT_EQ(r.outcome, PreviewOutcome::kFailed);
    // rfind with position 0 tests whether the message starts with the expected text; the rest of
    // it may vary.
    EXPECT_EQ(r.message.rfind(c.message_start, 0), 0u) << r.message;
    EXPECT_EQ(util_.messages, Names{r.message});
  }
  EXPECT_EQ(testing::read_file(dir_.file("junk.kvo")), "not an object file");
  EXPECT_FALSE(fs::exists("never-made.kvo"));
}

}  // namespace
}  // namespace kivra
