// Every bundled example loads end to end through the command line into the
// output kept beside it in examples/expected/.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "support/fakes.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;
using testing::run_kivra;
using testing::shell_quote;

// The export without "TEV Information", whose version changes with every release.
nlohmann::ordered_json comparable(const std::string& text) {
  // The ordered type keeps keys as they come in the text, so a changed key order counts as a
  // difference too.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text);
  doc.erase("TEV Information");
  return doc;
}

// The expected folder drives the test: NAME.json there is paired with NAME-spec.json one level up,
// and an example without an expected file is not loaded.
TEST(Examples, EachLoadsIntoItsExpectedOutput) {
  const fs::path examples = fs::path(KIVRA_SOURCE_DIR) / "examples";
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(examples / "expected")) {
    if (entry.path().extension() != ".json") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    ++checked;
    testing::TempDir dir;
    // Copies every report, which saves working out which one this specification reads.
    for (const auto& file : fs::directory_iterator(examples)) {
      if (file.path().extension() == ".rpt")
        fs::copy_file(file.path(), dir.path() / file.path().filename());
    }
    const fs::path spec_json = examples / (name + "-spec.json");
    nlohmann::json spec = nlohmann::json::parse(testing::read_file(spec_json.string()));
    // Taken from the specification itself, so the export below opens the object file that the load
    // was told to write.
    const std::string output = spec["_global_spec_"]["output object"];
    ASSERT_EQ(run_kivra(dir, "import " + shell_quote(spec_json.string()) + " spec").exit_code, 0);
    testing::CommandResult load = run_kivra(dir, "load spec");
    ASSERT_EQ(load.exit_code, 0) << load.err;
    testing::CommandResult exported = run_kivra(dir, "export " + shell_quote(output));
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    // Comparing indented text instead of the documents lets a failure show the lines that differ.
    EXPECT_EQ(comparable(exported.out).dump(2),
              comparable(testing::read_file(entry.path().string())).dump(2))
        << "the load of examples/" << name << "-spec.json no longer gives examples/expected/"
        << name << ".json";
  }
  // Guards against a pass with no expected file found.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kivra
