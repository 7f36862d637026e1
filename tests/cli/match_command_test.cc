/*
 * Checks how a pattern file, or a pattern held in a slot of a specification, is matched against
 * the lines of a text and how the outcome is printed. Most tests write small files into a
 * temporary folder, call the command in process through run_match and compare the exit code and
 * both streams. The tests of standard input start the kivra program instead, because the
 * in-process call takes no input stream. Throughout, exit code 0 means that at least one line
 * matched, 1 that none did and 2 that the command could not do its work.
 */
#include "cli/match_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_fixture.h"
#include "host/interchange.h"
#include "support/fakes.h"

namespace kivra {
namespace {

// What one in-process call leaves behind: its exit code and the full text of both streams.
struct Outcome {
  int code;
  std::string out, err;
};

// Hands the command string streams in place of the console, so the tests can compare its output
// byte for byte.
Outcome run_match(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = run_match_command(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(MatchCommand, OneJsonLinePerTextLine) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "MS\n\"TEMPERATURE\"\nMS\n#T[N]\nANY\n");
  std::string text = dir.write("t", "  TEMPERATURE 1,234.5 C\r\nPRESSURE 3\n TEMPERATURE x\n");
  Outcome o = run_match({pattern, text});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "{\"line\":1,\"result\":0,\"captures\":[[\"#T\",\"1,234.5\"]]}\n"
            "{\"line\":2,\"result\":-1,\"captures\":[]}\n"
            "{\"line\":3,\"result\":-1,\"captures\":[]}\n");
}

TEST(MatchCommand, CapturesOfAFailedAttemptAndBytesAsCodePoints) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "#A[T]\nMS\n#B[ETN]\nEOL\n\"never\"");
  std::string text = dir.write("t", "ab\xA0 1\"\\\t x\n");
  Outcome o = run_match({pattern, text});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(
      o.out,
      "{\"line\":1,\"result\":-1,\"captures\":[[\"#A\",\"ab\xC2\xA0\"],[\"#B\",\"1\\\"\\\\\"]]}\n");
}

TEST(MatchCommand, ExplainShowsEachElement) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "MS\n#T[N]\n\"K\"\nANY");
  std::string text = dir.write("t", " 12 K\n");
  Outcome o = run_match({"--explain", pattern, text});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("line 1"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"MS\": consumed \" \" at 0"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("captured \"12\""), std::string::npos) << o.out;
  // In " 12 K" the blank is at offset 0 and "12" at 1 and 2, so the literal is tried at offset 3.
  // A blank stands there and no MS comes before the literal to consume it, so it fails and ANY is
  // the one element not reached.
  EXPECT_NE(o.out.find("\"\\\"K\\\"\": failed at 3"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("1 later element(s) not reached"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("result -1"), std::string::npos) << o.out;
}

TEST(MatchCommand, UnreadableFilesAndBadArgumentsExitWith2) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "ANY");
  // A call with one argument takes its text from standard input, so the one-argument cases must
  // fail on the pattern before any input is read.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {dir.file("missing")},
      {pattern, dir.file("missing")},
      {pattern, pattern, pattern},
      {pattern, "--bogus"},
      {dir.path().string()},  // a directory is no pattern file
      // Former bugs.
      {pattern, dir.path().string()},  // nor a text file (it read as empty)
  };
  for (const auto& args : cases) {
    Outcome o = run_match(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_FALSE(o.err.empty());
    EXPECT_TRUE(o.out.empty());
  }
}

TEST(MatchCommand, EmptyPatternMatchesEveryLine) {
  testing::TempDir dir;
  // With no elements there is nothing that can fail, so even the empty middle line gives result 0.
  // The last line counts although no newline ends it.
  Outcome o = run_match({dir.write("p", ""), dir.write("t", "a\n\nb")});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "{\"line\":1,\"result\":0,\"captures\":[]}\n"
            "{\"line\":2,\"result\":0,\"captures\":[]}\n"
            "{\"line\":3,\"result\":0,\"captures\":[]}\n");
}

const char kTempPattern[] = "MS\n\"TEMPERATURE\"\nMS\n#T[N]\nANY\n";
const char kTempText[] = "  TEMPERATURE 25.0 C\nPRESSURE 3\n TEMPERATURE 7\n";

TEST(MatchCommand, MatchesOnlyAndTheExitCodeSayWhetherALineMatched) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", kTempPattern);
  // The flag drops the lines that did not match but keeps the numbering of the text, so 1 is
  // followed by 3. The exit code does not depend on the flag, and an empty text has no line that
  // could match, which gives 1.
  const struct {
    const char* text;
    std::vector<std::string> flags;
    int code;
    std::string out;
  } cases[] = {
      {kTempText,
       {"--matches-only"},
       0,
       "{\"line\":1,\"result\":0,\"captures\":[[\"#T\",\"25.0\"]]}\n"
       "{\"line\":3,\"result\":0,\"captures\":[[\"#T\",\"7\"]]}\n"},
      {"PRESSURE 3\n", {}, 1, "{\"line\":1,\"result\":-1,\"captures\":[]}\n"},
      {"PRESSURE 3\n", {"--matches-only"}, 1, ""},
      {"", {}, 1, ""},
      {"PRESSURE 3\n", {"--matches-only", "--explain"}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> args = c.flags;
    args.push_back(pattern);
    // Writes "t" anew for each case, so only the current text is in the file.
    args.push_back(dir.write("t", c.text));
    Outcome o = run_match(args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
  // Explained, only the matching lines are shown.
  Outcome o = run_match({"--explain", "--matches-only", pattern, dir.write("t", kTempText)});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("line 1"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("line 2"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("line 3"), std::string::npos) << o.out;
}

TEST(MatchCommand, CrlfPatternFileGivesTheSameElements) {
  testing::TempDir dir;
  std::string text = dir.write("t", kTempText);
  std::string lf = dir.write("lf", kTempPattern);
  std::string crlf = dir.write("crlf", "MS\r\n\"TEMPERATURE\"\r\nMS\r\n#T[N]\r\nANY\r\n");
  // Runs with --explain too because that output shows the elements themselves: a carriage return
  // left on one of them would make the two outputs differ.
  for (bool explain : {false, true}) {
    std::vector<std::string> flags =
        explain ? std::vector<std::string>{"--explain"} : std::vector<std::string>{};
    auto with = [&](const std::string& p) {
      std::vector<std::string> args = flags;
      args.push_back(p);
      args.push_back(text);
      return run_match(args);
    };
    Outcome a = with(lf), b = with(crlf);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(b.code, 0);
    EXPECT_EQ(b.out, a.out);
  }
}

// A specification whose names hold blanks and colons.
std::string write_spec(const testing::TempDir& dir) {
  // Imports through the library rather than the program. The returned path has no extension, while
  // the messages expected below name the file with ".kvo", so the tests can use both spellings.
  std::string error;
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files();
  EXPECT_EQ(import_object_file(*files, R"({
    "stream search": {"start pattern1": "MS\n\"STREAM\"\nMS\n#NAME[ALN]\nANY"},
    "a:b": {"c d": "\"X\"\nANY"}})",
                               dir.file("spec"), error),
            0)
      << error;
  return dir.file("spec");
}

TEST(MatchCommand, PatternFromASlotOfASpecification) {
  testing::TempDir dir;
  std::string spec = write_spec(dir);
  std::string text = dir.write("t", "STREAM S1\nX 1\n");
  const struct {
    std::string pattern;
    int code;
    std::string out, err;
  } cases[] = {
      {spec + ":stream search:start pattern1", 0,
       "{\"line\":1,\"result\":0,\"captures\":[[\"#NAME\",\"S1\"]]}\n"
       "{\"line\":2,\"result\":-1,\"captures\":[]}\n",
       ""},
      {spec + ".kvo:a:b:c d", 0,
       "{\"line\":1,\"result\":-2,\"captures\":[]}\n{\"line\":2,\"result\":0,\"captures\":[]}\n",
       ""},
      {spec + ":stream search:stop pattern1", 2, "",
       "kivra match: the object \"stream search\" of " + spec +
           ".kvo has no slot \"stop pattern1\"\n"},
      {spec + ":streams:start pattern1", 2, "",
       "kivra match: " + spec + ".kvo has no object \"streams\"\n"},
      {dir.file("nospec") + ":stream search:start pattern1", 2, "",
       "kivra match: " + dir.file("nospec") + ".kvo does not exist\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    Outcome o = run_match({c.pattern, text});
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
  Outcome o = run_match({"--explain", spec + ":stream search:start pattern1", text});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("captured \"S1\""), std::string::npos) << o.out;
}

TEST(MatchCommand, DashReadsStandardInput) {
  testing::TempDir dir;
  dir.write("p", kTempPattern);
  dir.write("t", kTempText);
  const std::string first = "{\"line\":1,\"result\":0,\"captures\":[[\"#T\",\"25.0\"]]}\n";
  // The input names the file fed to standard input: the text in the first two cases, the pattern
  // in the others. A missing text argument means standard input, so "match -" asks for both from
  // there and is refused just like "match - -".
  const struct {
    const char* args;
    const char* input;
    int code;
    const char* err;  // the start of standard error
  } cases[] = {
      {"match p -", "t", 0, ""},
      {"match p", "t", 0, ""},
      {"match - t", "p", 0, ""},
      {"match --matches-only - t", "p", 0, ""},
      {"match - -", "p", 2, "kivra match: the pattern and the text cannot both come from"},
      {"match -", "p", 2, "kivra match: the pattern and the text cannot both come from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    testing::CommandResult r = testing::run_kivra_with_input(dir, c.args, dir.file(c.input));
    EXPECT_EQ(r.exit_code, c.code);
    // An empty expected text is a prefix of anything, so this comparison constrains only the
    // refused cases.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.out.rfind(first, 0), 0u) << r.out;
    }
  }
}

TEST(MatchCommand, MissingFilesAndFoldersAreNamed) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "ANY");
  // The same two mistakes are made once with the pattern and once with the text, and the wording
  // must not differ between them.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{dir.file("gone")}, "kivra match: " + dir.file("gone") + " does not exist\n"},
      {{dir.path().string()}, "kivra match: " + dir.path().string() + " is a folder\n"},
      {{pattern, dir.file("gone")}, "kivra match: " + dir.file("gone") + " does not exist\n"},
      {{pattern, dir.path().string()}, "kivra match: " + dir.path().string() + " is a folder\n"},
  };
  for (const auto& c : cases) {
    Outcome o = run_match(c.args);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, c.err);
  }
}

}  // namespace
}  // namespace kivra
