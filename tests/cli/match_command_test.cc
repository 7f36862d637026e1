#include "cli/match_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fakes.h"

namespace kivra {
namespace {

struct Outcome {
  int code;
  std::string out, err;
};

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
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "{\"line\":1,\"result\":-1,\"captures\":[[\"#A\",\"ab\xC2\xA0\"],[\"#B\",\"1\\\"\\\\\"]]}\n");
}

TEST(MatchCommand, ExplainShowsEachElement) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "MS\n#T[N]\n\"K\"\nANY");
  std::string text = dir.write("t", " 12 K\n");
  Outcome o = run_match({"--explain", pattern, text});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("line 1"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"MS\": consumed \" \" at 0"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("captured \"12\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"\\\"K\\\"\": failed at 3"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("1 later element(s) not reached"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("result -1"), std::string::npos) << o.out;
}

TEST(MatchCommand, UnreadableFilesAndBadArgumentsExitWith2) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "ANY");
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
  Outcome o = run_match({dir.write("p", ""), dir.write("t", "a\n\nb")});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out,
            "{\"line\":1,\"result\":0,\"captures\":[]}\n"
            "{\"line\":2,\"result\":0,\"captures\":[]}\n"
            "{\"line\":3,\"result\":0,\"captures\":[]}\n");
}

}  // namespace
}  // namespace kivra
