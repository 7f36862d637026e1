#include "table/run_table_env.h"

#include <gtest/gtest.h>

#include <string>

#include "pattern/matcher.h"
#include "support/fakes.h"

namespace kivra {
namespace {

std::string captures_of(const CaptureList& c) {
  std::string s;
  for (size_t i = 0; i < c.size(); ++i)
    s += std::string(c.name(i)) + "=" + std::string(c.value(i)) + ";";
  return s;
}

// The env keeps the parsed patterns it matched: in the order a table's
// passes take them, out of it, and past the number it keeps, each match
// gives what matching the text through the run's cache gives.
TEST(RunTableEnv, MatchesGiveWhatThePatternTextsGive) {
  testing::TestRun t;
  RunTableEnv env(t.run);
  PatternCache cache;
  CaptureList captures;
  for (int count : {3, 16, 100}) {
    for (int round = 0; round < 3; ++round) {
      for (int k = 0; k < count; ++k) {
        const int i = round == 1 ? count - 1 - k : k;
        const std::string pattern = "\"K" + std::to_string(i) + "\"\nMS\n#V[N]";
        const std::string line = "K" + std::to_string(i % 5 == 0 ? i : i + 1) + " 12.5\n";
        size_t end = 0;
        const int want = match_text(cache, pattern, line, captures, end);
        SCOPED_TRACE(pattern + " | " + line);
        EXPECT_EQ(i % 2 == 0 ? env.match_line(pattern, line) : env.match(pattern, line), want);
        EXPECT_EQ(t.run.line_pos, end);
        EXPECT_EQ(captures_of(t.run.captures), captures_of(captures));
      }
    }
  }
}

}  // namespace
}  // namespace kivra
