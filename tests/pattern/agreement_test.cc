// Agreement with literal transcriptions, and former bugs of the matcher, numbers,
// templates and the match command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/match_command.h"
#include "pattern/explain.h"
#include "pattern/matcher.h"
#include "pattern/numbers.h"
#include "pattern/reference_matcher.h"
#include "pattern/scanner.h"
#include "pattern/templates.h"
#include "support/fakes.h"
#include "support/scan_run.h"

namespace kivra {
namespace {

// ---------------------------------------------------------------------------
// 1. match_text_explained: the capture value of a step must be the captured
//    text. The view points into CaptureList storage that the next capture's
//    add() reallocates (heap-use-after-free under ASan).
TEST(Explain, CaptureValueOfEveryStepSurvivesLaterCaptures) {
  LoadRun run;
  run.cur_line = "  abc 12 xy 7\n";
  std::vector<ElementStep> steps;
  int r = match_text_explained(run, "MS\n#A[T]\nMS\n#B[N]\nMS\n#C[T]\nMS\n#D[N]", steps);
  ASSERT_EQ(r, 0);
  std::vector<std::string> got;
  for (const ElementStep& s : steps)
    if (s.captured) got.emplace_back(s.capture_value);
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "12", "xy", "7"}));
}

// ---------------------------------------------------------------------------
// 2. is_number_text against a literal transcription of its algorithm with
//    the C library's strtod (C locale in tests), including rests around the
//    510-character insertion limit.
int literal_number(std::string& text, double& value) {
  std::string t;
  for (char c : text)
    if (c != ',') t += c;
  text = t;
  for (char c : text)
    if (static_cast<unsigned char>(c) > 127) return 7;
  size_t off = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  std::vector<char> buf(text.begin() + off, text.end());
  buf.push_back('\0');
  char* end = nullptr;
  value = std::strtod(buf.data(), &end);
  if (*end == '+' || *end == '-') {
    size_t len = std::strlen(buf.data());
    if (len <= 510) {
      size_t first = std::strcspn(buf.data(), "+-");
      buf.insert(buf.begin() + first, 'E');
      text.insert(off + first, 1, 'E');
    }
    value = std::strtod(buf.data(), &end);
  }
  if (*end != '\0') return 7;
  if (off && text[0] == '-') value = -value;
  return 0;
}

TEST(IsNumberText, AgreesWithStrtodTranscription) {
  std::mt19937 rng(11);
  const char alphabet[] = "0123456789.,+-eE x\tinfaxp";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    int n = static_cast<int>(rng() % 10);
    if (rng() % 50 == 0) text.assign(505 + rng() % 10, '1');  // near the 510 limit
    if (rng() % 3 == 0) text.insert(0, 1, "+-"[rng() % 2]);
    for (int k = 0; k < n; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    std::string a = text, b = text;
    double va = 0, vb = 0;
    int ra = is_number_text(a, va);
    int rb = literal_number(b, vb);
    ASSERT_EQ(ra, rb) << "[" << text << "]";
    ASSERT_EQ(a, b) << "[" << text << "]";
    if (ra == 0 && !std::isnan(vb)) {
      ASSERT_EQ(va, vb) << "[" << text << "]";
    }
  }
}

// ---------------------------------------------------------------------------
// 3. Fast matcher against the reference on number-heavy lines, long numbers
//    (insertion limit reached inside N), NULs and bytes above 127.
TEST(MatchPattern, NumberElementAgreesWithReferenceOnNumericLines) {
  std::mt19937 rng(5);
  const char chars[] = "0123456789.,+-eE \n\x80\xB0";
  const char* patterns[] = {"N", "#X[N]\nANY", "#X[N,MS]\n#Y[N]", "MS\nN\nEOL", "N\nN\nN"};
  LoadRun run;
  for (int i = 0; i < 10000; ++i) {
    std::string line;
    if (rng() % 20 == 0) line.assign(500 + rng() % 30, '7');
    int n = static_cast<int>(rng() % 14);
    for (int k = 0; k < n; ++k) line += chars[rng() % (sizeof chars - 1)];
    if (rng() % 10 == 0) line.insert(rng() % (line.size() + 1), 1, '\0');
    const char* p = patterns[rng() % std::size(patterns)];
    run.cur_line = line;
    int r = match_text(run, p);
    testing::ReferenceResult ref = testing::reference_match(p, line);
    ASSERT_EQ(r, ref.result) << p << " [" << line << "]";
    ASSERT_EQ(run.line_pos, ref.line_pos) << p << " [" << line << "]";
  }
}

// ---------------------------------------------------------------------------
// 5. Truncation at 1023 turns a pattern that can never match into one that
//    matches: the dropped elements would have failed the match. A sound
//    result never matches, by the scanner's rule (over 1023 characters) or
//    by the matcher's result.
bool never_matches(LoadRun& run, const std::string& pattern) {
  return pattern.size() > kTemplateLimit || match_text(run, pattern) != 0;
}

TEST(TemplateLimits, OverlongExpansionNeverMatches) {
  testing::TestRun t;
  LoadRun& run = t.run;
  run.object_in_memory = true;
  run.memory.emplace();
  run.memory->set("#BIG", std::string(1100, 'z'));
  run.cur_line = "FLOW 12 kg\n";

  run.cur_pattern = "\"FLOW\"\nMS\n_BIG\n#F[N]";
  substitute_pattern_variables(run);
  EXPECT_TRUE(never_matches(run, run.cur_pattern)) << run.cur_pattern;

  run.cur_line = "  STREAM S1\n";
  std::string table_start = "MS\n\"STREAM\"\nMS\n_BIG";
  expand_pattern_template(run, "vars", table_start, kTemplatePatternMode);
  EXPECT_TRUE(never_matches(run, table_start)) << table_start;

  // One element of 1023 characters (-3) becomes the empty pattern (matches all).
  run.cur_pattern = std::string(1023, 'd');
  substitute_pattern_variables(run);
  EXPECT_TRUE(never_matches(run, run.cur_pattern)) << "[" << run.cur_pattern << "]";
}

// The scanner refuses a search pattern of 1024+ characters ("never matches");
// substitute_pattern_variables, which the item search runs first, cuts it to
// its leading elements, so the scan finds lines after all.
TEST(TemplateLimits, OverlongSubstitutionStillFailsTheScannersLimit) {
  testing::TestRun t;
  testing::TempDir dir;
  LoadRun& run = t.run;
  run.object_in_memory = true;
  run.memory.emplace();
  std::string long_search = "\"X\"";
  while (long_search.size() < 1024) long_search += "\nMS";
  ASSERT_TRUE(run.report_file.open(dir.write("r.txt", "X\nX\n")));
  run.cur_pattern = long_search;
  EXPECT_EQ(scan_report(run, "first", 0, false), -1);  // refused whole
  ASSERT_TRUE(run.report_file.rewind());
  run.cur_pattern = long_search;
  substitute_pattern_variables(run);                   // as search_item does
  EXPECT_EQ(scan_report(run, "first", 0, false), -1);
}

// ---------------------------------------------------------------------------
// 6. kivra match: a TEXT_FILE that cannot be read (a directory) must give 2.
TEST(MatchCommand, FolderAsTextFileIsAnError) {
  testing::TempDir dir;
  std::string pattern = dir.write("p", "ANY\n");
  std::ostringstream out, err;
  int rc = run_match_command({pattern, dir.path().string()}, out, err);
  EXPECT_EQ(rc, 2) << "out [" << out.str() << "] err [" << err.str() << "]";
}

}  // namespace
}  // namespace kivra
