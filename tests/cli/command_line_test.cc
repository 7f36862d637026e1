// The command line as people use it: each command's own help, options given
// without their value, and files that are missing, folders or of the wrong
// kind, each named with the reason.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture.h"

namespace kivra::testing {
namespace {

namespace fs = std::filesystem;

// A command and the option texts its help has to show. With an empty list the usage line and the
// exit code are still checked.
struct HelpCase {
  const char* command;
  std::vector<const char*> options;  // each must be in the help
};

// One table serves both halves of the test: each command's own help first, then the general help,
// which must have an entry for every command in the table.
TEST(CommandLine, EveryCommandPrintsItsOwnHelp) {
  TempDir dir;
  const HelpCase cases[] = {
      {"load",
       {"--report FILE", "--output OBJ", "--searches NAME", "--preview[=FLAGS]", "--selection OBJ",
        "--choose A,B,...", "--decline", "--verbose", "--quiet", "--json", "--trace FILE",
        "--replace"}},
      {"copy", {}},
      {"import", {}},
      {"export", {}},
      {"match", {"--explain", "--matches-only", "SPEC:OBJECT:SLOT"}},
      {"check", {"--searches NAME"}},
      {"reference", {}},
      {"project", {}},
      {"why", {"--trace FILE"}},
  };
  for (const HelpCase& c : cases) {
    // Alone, as -h, and after operands and options of the command.
    for (std::string args : {std::string(c.command) + " --help", std::string(c.command) + " -h",
                             std::string(c.command) + " x y --verbose --help"}) {
      SCOPED_TRACE(args);
      CommandResult r = run_kivra(dir, args);
      // Help has to win over everything else on the line: x and y name no files here, yet the
      // command must succeed and write nothing to standard error.
      EXPECT_EQ(r.exit_code, 0) << r.err;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // the usage line has to come first in the output.
      EXPECT_EQ(r.out.rfind("usage: kivra " + std::string(c.command), 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
      for (const char* option : c.options) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option << " missing from\n" << r.out;
      }
    }
  }
  // The general help lists every command and points at their own help.
  CommandResult r = run_kivra(dir, "--help");
  EXPECT_EQ(r.exit_code, 0);
  for (const HelpCase& c : cases) {
    // The line break and two spaces before the name and the space after it tie the match to the
    // command's own entry; a mention of "load" within some other sentence does not count.
    EXPECT_NE(r.out.find("\n  " + std::string(c.command) + " "), std::string::npos) << c.command;
  }
  EXPECT_NE(r.out.find("kivra COMMAND --help"), std::string::npos) << r.out;
}

// The specifications named here do not exist in the folder. Getting the message about the option,
// and not one about a missing file, shows that the arguments are checked before the files.
TEST(CommandLine, AnOptionWithoutItsValueIsNamed) {
  TempDir dir;
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"load spec --report", "kivra: load: --report needs a value (FILE)\n"},
      {"load spec --output", "kivra: load: --output needs a value (OBJ)\n"},
      {"load spec --searches", "kivra: load: --searches needs a value (NAME)\n"},
      {"load spec --selection", "kivra: load: --selection needs a value (OBJ)\n"},
      {"load spec --preview=s --selection x --choose",
       "kivra: load: --choose needs a value (A,B,...)\n"},
      // Followed by another option, or an empty value after "=".
      {"load spec --report --quiet", "kivra: load: --report needs a value (FILE)\n"},
      {"load --output= spec", "kivra: load: --output needs a value (OBJ)\n"},
      {"check spec --searches", "kivra: check: --searches needs a value (NAME)\n"},
      {"check spec --searches=", "kivra: check: --searches needs a value (NAME)\n"},
      {"load spec --trace", "kivra: load: --trace needs a value (FILE)\n"},
      {"why out S1 T --trace", "kivra: why: --trace needs a value (FILE)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CommandResult r = run_kivra(dir, c.args);
    EXPECT_EQ(r.exit_code, 2);
    // Only the start of standard error is compared, so further text may follow the message.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    // An option that lacks its value must not be reported as unknown as well.
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
  }
}

// A command line that has to fail. The exit code is part of the case because the commands differ:
// check gives 2 for a file it cannot use, the others in the table give 1.
struct FileCase {
  const char* args;
  int exit_code;
  const char* message;  // the first line of standard error
};

TEST(CommandLine, FileErrorsNameTheFileAndTheReason) {
  TempDir dir;
  const std::string document = "{\"_global_spec_\": {\"ascii file\": \"r.txt\"}}\n";
  dir.write("spec.json", document);
  // The leading spaces make sure that a JSON document is still recognized when its brace is not
  // the first byte.
  dir.write("spec-json.kvo", "  " + document);  // a document renamed to .kvo
  dir.write("notes.txt", "some notes\n");
  fs::create_directory(dir.path() / "folder");
  // This folder and the next carry the endings the tool adds to a bare name, so folder2 leads to
  // folder2.kvo and folder3 to folder3.jsonl. A test for mere existence would take them for files.
  fs::create_directory(dir.path() / "folder2.kvo");
  fs::create_directory(dir.path() / "folder3.jsonl");
  // The why cases need a valid object file, so that the trace is the only thing wrong with them;
  // one import case uses it as input of the wrong kind.
  ASSERT_EQ(run_kivra(dir, "import spec.json good").exit_code, 0);
  // The messages show how names are resolved: "missing" is reported as missing.kvo, while
  // spec.json and notes.txt keep their own endings and "folder", which exists under its bare name,
  // is reported as that.
  const FileCase cases[] = {
      {"load spec.json", 1,
       "kivra: load: spec.json is not an object file; convert it with kivra import"},
      {"load spec-json", 1,
       "kivra: load: spec-json.kvo is not an object file; convert it with kivra import"},
      {"load notes.txt", 1,
       "kivra: load: notes.txt is not an object file (the name of an object file ends in .kvo)"},
      {"load missing", 1, "kivra: load: missing.kvo does not exist"},
      {"load folder", 1, "kivra: load: folder is a folder"},
      {"load folder2", 1, "kivra: load: folder2.kvo is a folder"},
      {"copy spec.json out", 1,
       "kivra: copy: spec.json is not an object file; convert it with kivra import"},
      {"copy missing.kvo out", 1, "kivra: copy: missing.kvo does not exist"},
      {"copy folder out", 1, "kivra: copy: folder is a folder"},
      {"export spec.json", 1,
       "kivra: export: spec.json is not an object file; convert it with kivra import"},
      {"export missing", 1, "kivra: export: missing.kvo does not exist"},
      {"export folder2.kvo", 1, "kivra: export: folder2.kvo is a folder"},
      {"check spec.json", 2,
       "kivra: check: spec.json is not an object file; convert it with kivra import"},
      {"check missing", 2, "kivra: check: missing.kvo does not exist"},
      {"check folder", 2, "kivra: check: folder is a folder"},
      {"import good.kvo out", 1,
       "kivra: import: good.kvo is an object file, not a JSON document; kivra export writes its "
       "document"},
      {"import missing.json out", 1, "kivra: import: missing.json does not exist"},
      {"import folder out", 1, "kivra: import: folder is a folder"},
      {"import notes.txt out", 1,
       "kivra: import: notes.txt: line 1, column 1: the document must be a JSON object {...}"},
      {"why good S1 T --trace gone", 1, "kivra: why: gone.jsonl does not exist"},
      {"why good S1 T --trace folder3", 1, "kivra: why: folder3.jsonl is a folder"},
      {"import spec.json folder2", 1, "kivra: import: folder2.kvo: a folder, not an object file"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.args);
    CommandResult r = run_kivra(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // Cuts off the first line. If there is no line break, find gives npos and substr takes the
    // whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message) << r.err;
    // Several cases name "out" as their target, and a command that fails must not leave a file
    // there.
    EXPECT_FALSE(fs::exists(dir.file("out.kvo")));
  }
  // Most commands in the table were given spec.json as an operand; none of them may have written
  // to it.
  EXPECT_EQ(read_file(dir.file("spec.json")), document);
}

}  // namespace
}  // namespace kivra::testing
