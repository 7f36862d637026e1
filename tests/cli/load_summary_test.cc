// What `kivra load` says when a load ends.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "support/fakes.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::run_kivra;
using testing::TempDir;

// Gives a test its own folder with two example reports and a specification imported as "spec". The
// folder is a member and gtest builds a new fixture object per test, so output from one test never
// reaches another.
class LoadSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path examples = fs::path(KIVRA_SOURCE_DIR) / "examples";
    fs::copy_file(examples / "flowsheet.rpt", dir_.path() / "flowsheet.rpt");
    fs::copy_file(examples / "utilities.rpt", dir_.path() / "utilities.rpt");
    // A fatal assertion in SetUp keeps the test body from running, so a failed import does not
    // show up again as a wrong summary.
    ASSERT_EQ(run_kivra(dir_, "import " + (examples / "flowsheet-spec.json").string() + " spec")
                  .exit_code,
              0);
  }
  TempDir dir_;
};

TEST_F(LoadSummary, PerSearchBlocksAndItemsAndTheOutputReport) {
  CommandResult r = run_kivra(dir_, "load spec");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With start position 0, rfind finds the text only at the very beginning. What follows "in " on
  // that line is left unchecked.
  EXPECT_EQ(r.out.rfind("Loaded flowsheet.rpt into flowsheet-out.kvo in ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  2 streams      5 blocks found, 5 items saved (stream_search)\n"),
            std::string::npos)
      << r.out;
  // One pump block must give the singular "1 block found, 1 item saved", where five stream blocks
  // give the plural. The column blanks are part of the expected text.
  EXPECT_NE(r.out.find("  3 pumps        1 block found, 1 item saved (pump_search)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Output report flowsheet.log: no errors or warnings.\n"), std::string::npos);
  // Progress goes to standard error, apart from the summary on standard output.
  EXPECT_NE(r.err.find("Completed loading data"), std::string::npos);
}

TEST_F(LoadSummary, FoundNothingIsSaid) {
  CommandResult r = run_kivra(dir_, "load spec --report utilities.rpt --output nothing");
  // A load that finds nothing still counts as completed, hence exit code 0.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  2 streams      0 blocks found, 0 items saved"), std::string::npos);
  EXPECT_NE(r.out.find("Nothing was found: no search found a block in utilities.rpt.\n"),
            std::string::npos)
      << r.out;
}

TEST_F(LoadSummary, QuietPrintsOnlyErrors) {
  CommandResult r = run_kivra(dir_, "load spec --quiet");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  r = run_kivra(dir_, "load spec --quiet --report missing.rpt");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kivra: the load did not complete: Cannot open ascii file: missing.rpt\n");
}

TEST_F(LoadSummary, JsonIsOneDocumentWithTheCounts) {
  // An invalid search flag gives one error entry per block.
  std::string json = dir_.write("bad.json", R"({
    "_global_spec_": {"ascii file": "flowsheet.rpt", "output report": "bad.log",
                      "output object": "bad-out"},
    "_s_all_": {"streams": "s"},
    "s": {"search flag": "al", "start pattern1": ["MS", "\"STREAM:\""],
          "variable object": "_object_in_memory_"}})");
  ASSERT_EQ(run_kivra(dir_, "import bad.json bad").exit_code, 0);
  CommandResult r = run_kivra(dir_, "load bad --json");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["completed"], true);
  EXPECT_EQ(doc["output"], "bad-out.kvo");
  EXPECT_EQ(doc["output_report"], "bad.log");
  ASSERT_EQ(doc["searches"].size(), 1u);
  EXPECT_EQ(doc["searches"][0]["blocks"], 5);
  EXPECT_EQ(doc["searches"][0]["items"], 0);
  // Five blocks with one error entry each make 5 errors and 0 items, yet the load completes with
  // exit code 0.
  EXPECT_EQ(doc["errors"], 5);
  EXPECT_EQ(doc["warnings"], 0);

  r = run_kivra(dir_, "load spec --json --report missing.rpt");
  EXPECT_EQ(r.exit_code, 1);
  // A failed load must also print a whole document on standard output, as parse throws on anything
  // else.
  doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["completed"], false);
  EXPECT_EQ(doc["reason"], "Cannot open ascii file: missing.rpt");
}

}  // namespace
}  // namespace kivra
