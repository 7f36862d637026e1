// Preview loads through the command line, over the bundled example.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "cli/cli_fixture.h"

namespace kivra {
namespace {

using nlohmann::json;
using testing::run_kivra;

// The example specification with one preview model per equipment type of its
// report, and a compressor that the report does not hold.
json preview_spec() {
  std::ifstream in(std::string(KIVRA_SOURCE_DIR) + "/examples/flowsheet-spec.json");
  json spec = json::parse(in);
  // The inner quotes are part of the pattern text: model("PUMP") ends in an element that holds
  // PUMP together with its quotes, in the same form as the literals EQUIPMENT: and TYPE: before
  // it.
  auto model = [](const char* type) {
    return json::array({"MS", "\"EQUIPMENT:\"", "MS", "ETN", "MS", "\"TYPE:\"", "MS",
                        std::string("\"") + type + "\""});
  };
  // A braced list becomes a JSON object when each element is a pair that starts with a string, and
  // an array otherwise. The outer list is therefore an object, while {"MS", ...} stays an array of
  // two elements.
  spec["_preview_patterns_"] = {{"start pattern", {"MS", "\"***** EQUIPMENT REPORT *****\""}},
                                {"stop pattern", {"MS", "\"***** END OF REPORT *****\""}},
                                {"PUMP", model("PUMP")},
                                {"HEATER", model("HEATER")},
                                {"FLASH", model("FLASH")},
                                {"COMPRESSOR", model("COMPRESSOR")}};
  // The slot names are the searches: case_search and stream_search head both preview lists
  // expected from this specification, whatever models are chosen.
  spec["_ims_mandatory_"] = {{"case_search", ""}, {"stream_search", ""}};
  // Leads from a model to the object whose slot names are its searches, for example FLASH to
  // flash_list to flash_search.
  spec["_s_all_ims_ref_"] = {{"PUMP", "pump_list"},
                             {"HEATER", "heater_list"},
                             {"FLASH", "flash_list"},
                             {"COMPRESSOR", "compressor_list"}};
  spec["pump_list"] = {{"pump_search", ""}};
  spec["heater_list"] = {{"heater_search", ""}};
  spec["flash_list"] = {{"flash_search", ""}};
  spec["compressor_list"] = {{"compressor_search", ""}};
  return spec;
}

class PreviewCliTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
  // specification that was not imported. The import name spec is the one load() passes on.
  void SetUp() override {
    dir_.write("spec.json", preview_spec().dump());
    dir_.write("flowsheet.rpt",
               testing::read_file(std::string(KIVRA_SOURCE_DIR) + "/examples/flowsheet.rpt"));
    ASSERT_EQ(run_kivra(dir_, "import spec.json spec").exit_code, 0);
  }

  // Each call writes to the same output name, so a second load in a test meets the result of the
  // first. A test that needs another output, or no report, has to call run_kivra itself.
  testing::CommandResult load(const std::string& options) {
    return run_kivra(dir_, "load spec --report flowsheet.rpt --output out " + options);
  }

  // Uses EXPECT_EQ because ASSERT_EQ does not compile in a function that returns a value. After a
  // failed export the parse still runs, and it throws if the output is not JSON.
  json exported(const std::string& file) {
    testing::CommandResult r = run_kivra(dir_, "export " + file);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return json::parse(r.out);
  }

  // Which of the example's equipment items the output holds.
  std::string equipment() {
    // The names are tried in a fixed order, so the result does not depend on the order of the
    // choice: FLASH,PUMP gives "P-101 V-101", with P-101 first.
    json out = exported("out");
    std::string have;
    for (const char* item : {"P-101", "E-101", "V-101"}) {
      if (out.contains(item)) have += std::string(have.empty() ? "" : " ") + item;
    }
    return have;
  }

  testing::TempDir dir_;
};

// COMPRESSOR is chosen but does not occur in the report, so it is not offered and the choice
// shrinks to FLASH and PUMP. Their searches follow the two mandatory ones in the order of the
// choice, as numbers 3 and 4.
TEST_F(PreviewCliTest, ChosenModelsAreLoadedWithTheMandatorySearches) {
  testing::CommandResult r = load("--preview=s --selection sel --choose FLASH,PUMP,COMPRESSOR");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(equipment(), "P-101 V-101");
  EXPECT_TRUE(exported("out").contains("FEED"));
  json sel = exported("sel");
  // Lists the models that have a pattern, found in the report or not, which is why COMPRESSOR
  // appears here but adds nothing to the preview list.
  EXPECT_EQ(sel["__All_Items__"],
            json({{"PUMP", ""}, {"HEATER", ""}, {"FLASH", ""}, {"COMPRESSOR", ""}}));
  EXPECT_EQ(sel["_s_all_preview_"], json({{"1", "case_search"},
                                          {"2", "stream_search"},
                                          {"3", "flash_search"},
                                          {"4", "pump_search"}}));

  // The next preview offers the same choice; without a terminal it is taken.
  r = load("--preview=s --selection sel");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(equipment(), "P-101 V-101");
}

// Without the flag s there is no choice to make: the models found in the report are the selection,
// HEATER among them.
TEST_F(PreviewCliTest, PlainPreviewLoadsEveryModelFound) {
  testing::CommandResult r = load("--preview --selection sel");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(equipment(), "P-101 E-101 V-101");
}

TEST_F(PreviewCliTest, DeclinedChoiceLoadsNothing) {
  ASSERT_EQ(load("--preview=s --selection sel --choose HEATER").exit_code, 0);
  // Must be read between the two loads. Comparing the raw bytes afterwards shows that the declined
  // load left the output of the first one as it was.
  std::string before = testing::read_file(dir_.file("out.kvo"));
  testing::CommandResult r = load("--preview=s --selection sel --decline");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("no load took place: the choice of models was declined"), std::string::npos)
      << r.err;
  EXPECT_EQ(testing::read_file(dir_.file("out.kvo")), before);
}

TEST_F(PreviewCliTest, PreviewWithoutReportSaysSoAndUsesTheEarlierFindings) {
  ASSERT_EQ(load("--preview=s --selection sel --choose PUMP").exit_code, 0);
  // The command is spelled out because load() would add --report. A missing report is a message
  // and not an error: the exit code stays 0, and the list is built from PUMP, which the first
  // preview left selected.
  testing::CommandResult r = run_kivra(dir_, "load spec --output out2 --preview --selection sel");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Preview: no report was given, so no report was scanned"), std::string::npos)
      << r.err;
  EXPECT_EQ(exported("sel")["_s_all_preview_"],
            json({{"1", "case_search"}, {"2", "stream_search"}, {"3", "pump_search"}}));
}

TEST_F(PreviewCliTest, RefusedPreviewCommands) {
  struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"--preview", "Preview: a preview needs a selection object file, and none was given"},
      {"--preview --selection sel --choose PUMP", "only --preview with the flag s shows"},
      {"--preview=s --selection sel --choose PUMP --decline", "cannot be combined"},
  };
  // SetUp only imports the specification, so out.kvo and sel.kvo could come only from these loads.
  // The checks after the loop therefore cover all three cases: a refused command must stop before
  // it creates either file.
  for (auto& c : cases) {
    SCOPED_TRACE(c.options);
    testing::CommandResult r = load(c.options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file("out.kvo")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("sel.kvo")));
}

// Former bugs.

// A preview load closed the specification without keeping it to read the
// selection file: the flowsheet lists the connectivity reader had written
// into it were gone, and the stream-by-stream table search found no stream.
// A preview of every search must load what the plain load loads.
TEST_F(PreviewCliTest, PreviewLoadKeepsTheFlowsheetListsOfTheSpecification) {
  std::ifstream in(std::string(KIVRA_SOURCE_DIR) + "/examples/corvid-spec.json");
  json spec = json::parse(in);
  // Turns the full search list into mandatory searches: an entry "1" with the value x becomes a
  // slot named x. The preview list then covers them all, whatever models the report holds.
  json mandatory = json::object();
  for (auto& [label, search] : spec["_s_all_"].items()) mandatory[search.get<std::string>()] = "";
  spec["_ims_mandatory_"] = mandatory;
  dir_.write("corvid-spec.json", spec.dump());
  dir_.write("corvid.rpt",
             testing::read_file(std::string(KIVRA_SOURCE_DIR) + "/examples/corvid.rpt"));
  ASSERT_EQ(run_kivra(dir_, "import corvid-spec.json corvid").exit_code, 0);

  testing::CommandResult r = run_kivra(dir_, "load corvid --output plain");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_kivra(dir_,
                "load corvid --report corvid.rpt --output previewed --preview --selection sel");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json plain = exported("plain"), previewed = exported("previewed");
  // Two empty exports would also compare equal, so the plain load must first be shown to have
  // loaded something.
  ASSERT_GT(plain.size(), 8u);
  EXPECT_EQ(previewed, plain);
}

}  // namespace
}  // namespace kivra
