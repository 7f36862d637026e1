/*
 * Runs the command line in scratch folders and pins the exit codes and messages of check: 0 for a
 * specification without problems, 1 when problems are found, 2 for wrong usage or a specification
 * that cannot be read. Where a test needs a specification, it first imports a JSON document,
 * because check works on the .kvo object file. The last table also holds one usage case of the
 * reference command.
 */
#include "cli/check_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::run_kivra;
using testing::shell_quote;
using testing::TempDir;

// Every specification bundled in examples/ is clean, and checking it changes no byte of it.
TEST(CheckCommand, BundledExamplesAreCleanAndUnchanged) {
  TempDir dir;
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KIVRA_SOURCE_DIR "/examples")) {
    std::string name = entry.path().filename().string();
    // Reports and other files in the folder are skipped; only JSON files with "spec" in their name
    // count as specifications.
    if (entry.path().extension() != ".json" || name.find("spec") == std::string::npos) continue;
    ++examples;
    SCOPED_TRACE(name);
    std::string spec = dir.file(entry.path().stem().string());
    ASSERT_EQ(
        run_kivra(dir, "import " + shell_quote(entry.path().string()) + " " + shell_quote(spec))
            .exit_code,
        0);
    // The commands get the name without an ending, while the file on disk ends in .kvo, so the
    // bytes are read from there.
    std::string before = testing::read_file(spec + ".kvo");
    testing::CommandResult r = run_kivra(dir, "check " + shell_quote(spec));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("no problems found"), std::string::npos) << r.out;
    EXPECT_EQ(testing::read_file(spec + ".kvo"), before);
  }
  // Without this the test would pass having checked nothing if the filter above stopped matching.
  EXPECT_GT(examples, 0);
}

TEST(CheckCommand, ProblemsExitWith1OneLineEach) {
  TempDir dir;
  std::string json = dir.write("s.json", R"({
    "_global_spec_": {"ascii file": "r.rpt", "output object": "o", "output report": "r.log"},
    "_s_all_": {"a": "missing_search"},
    "mine": {"search flag": "all"}})");
  ASSERT_EQ(run_kivra(dir, "import s.json s").exit_code, 0);
  testing::CommandResult r = run_kivra(dir, "check s.kvo");
  EXPECT_EQ(r.exit_code, 1);
  // The whole output is compared, so an extra finding fails the test as surely as a missing one.
  EXPECT_EQ(r.out,
            "s: object \"_s_all_\", slot \"a\": search object \"missing_search\" does not exist\n"
            "s: 1 problem\n");
  // The document defines "mine" but not "mine_list", so naming the latter as the search list must
  // add a problem of its own.
  r = run_kivra(dir, "check s --searches mine_list");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\"mine_list\": the search list object does not exist"), std::string::npos);
}

TEST(CheckCommand, UsageAndUnreadableSpecificationExitWith2) {
  TempDir dir;
  struct Case {
    const char* args;
    int exit_code;
    const char* says;
  } cases[] = {
      {"check", 2, "no specification given"},
      {"check a b", 2, "more than one specification"},
      {"check --searches", 2, "--searches needs a value"},
      {"check --bogus s", 2, "unknown option --bogus"},
      {"check nowhere", 2, "nowhere.kvo does not exist"},
      {"check --help", 0, "usage: kivra check"},
      {"reference extra", 2, "takes no arguments"},
  };
  for (const Case& c : cases) {
    testing::CommandResult r = run_kivra(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args;
    // Both streams are searched together, so one table can hold the help text and the error
    // messages.
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.args << ": " << r.out << r.err;
  }
}

}  // namespace
}  // namespace kivra
