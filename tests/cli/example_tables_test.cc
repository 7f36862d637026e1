// The tables of the bundled flowsheet example, read through its export: the
// stream summary (streams as columns), the component flows (a nested search
// per stream) and the equipment design data (a nested search per item).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.h"
#include "support/fakes.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;
using testing::run_kivra;
using testing::shell_quote;

nlohmann::json load_example() {
  const fs::path examples = fs::path(KIVRA_SOURCE_DIR) / "examples";
  testing::TempDir dir;
  fs::copy_file(examples / "flowsheet.rpt", dir.path() / "flowsheet.rpt");
  const std::string spec = (examples / "flowsheet-spec.json").string();
  EXPECT_EQ(run_kivra(dir, "import " + shell_quote(spec) + " spec").exit_code, 0);
  testing::CommandResult load = run_kivra(dir, "load spec");
  EXPECT_EQ(load.exit_code, 0) << load.err;
  EXPECT_EQ(testing::read_file(dir.file("flowsheet.log")), "");
  testing::CommandResult exported = run_kivra(dir, "export flowsheet-out");
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  return nlohmann::json::parse(exported.out);
}

// A slot's text, whether the export gives it as a text or with its number.
std::string text_of(const nlohmann::json& doc, const std::string& object, const std::string& slot) {
  if (!doc.contains(object) || !doc[object].contains(slot)) return "(absent)";
  const nlohmann::json& v = doc[object][slot];
  return v.is_object() ? v["text"].get<std::string>() : v.get<std::string>();
}

TEST(ExampleTables, EveryTableCellReachesItsObject) {
  const nlohmann::json doc = load_example();
  struct Case {
    const char* object;
    const char* slot;
    const char* want;
  };
  const Case cases[] = {
      // Stream summary: one column per stream, the first and the last.
      {"FEED", "molecular weight", "46.49"},
      {"FEED", "enthalpy", "-2914.60"},
      {"LIQ", "mass density", "468.30"},
      {"LIQ", "enthalpy", "-1387.20"},
      // Component flows: a child object per stream, named from it.
      {"FEED", "component flows", "FEED component flows"},
      {"VAP", "component flows", "VAP component flows"},
      {"FEED component flows", "ETHANE", "10.243"},
      {"VAP component flows", "N-PENTANE", "0.806"},
      {"LIQ component flows", "PROPANE", "36.462"},
      // Equipment design data: a child object per equipment item.
      {"P-101", "design data", "P-101 design"},
      {"E-101 design", "WEIGHT KG", "4200.00"},
      {"V-101 design", "MATERIAL", "SS316"},
      // The items the block searches made keep their own slots.
      {"P-101", "ITEM MODEL", "PUMP"},
      {"LIQ", "temperature", "85.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_of(doc, c.object, c.slot), c.want) << c.object << " / " << c.slot;
}

}  // namespace
}  // namespace kivra
