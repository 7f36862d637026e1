#include "pattern/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pattern/explain.h"
#include "support/fakes.h"
#include "support/scan_run.h"
#include "testing/reference_matcher.h"

namespace kivra {
namespace {

using Captures = std::vector<std::pair<std::string, std::string>>;

// A pattern from its elements, one per line.
std::string P(std::initializer_list<std::string_view> elements) {
  std::string p;
  bool first = true;
  for (std::string_view e : elements) {
    if (!first) p += '\n';
    p += e;
    first = false;
  }
  return p;
}

struct Case {
  std::string pattern;
  std::string line;
  int result;
  Captures captures;
  long line_pos = -1;  // -1: not checked
};

Captures captures_of(const LoadRun& run) {
  Captures out;
  for (size_t i = 0; i < run.captures.size(); ++i)
    out.emplace_back(run.captures.name(i), run.captures.value(i));
  return out;
}

void check_cases(const std::vector<Case>& cases) {
  LoadRun run;
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern [" + c.pattern + "] line [" + c.line + "]");
    run.cur_line = c.line;
    EXPECT_EQ(match_text(run, c.pattern), c.result);
    EXPECT_EQ(captures_of(run), c.captures);
    if (c.line_pos >= 0) {
      EXPECT_EQ(run.line_pos, static_cast<size_t>(c.line_pos));
    }
    testing::ReferenceResult ref = testing::reference_match(c.pattern, c.line);
    EXPECT_EQ(ref.result, c.result) << "reference";
    EXPECT_EQ(ref.captures, c.captures) << "reference";
    if (c.line_pos >= 0) {
      EXPECT_EQ(ref.line_pos, static_cast<size_t>(c.line_pos)) << "reference";
    }
  }
}

TEST(MatchPattern, Elements) {
  check_cases({
      {"", "anything\n", 0, {}, 0},
      {P({"MS", "\"STREAM SECTION\"", "ANY"}), "   STREAM SECTION...\n", 0, {}, 21},
      {P({"\"STREAM SECTION\"", "ANY"}), "   STREAM SECTION...\n", -2, {}, 0},
      {P({"\"STREAM SECTION\"", "ANY"}), "STREAM SECTION...\n", 0, {}, 18},
      {"ms", "ms rest", 0, {}, 2},
      {"ms", "MS rest", -2, {}, 0},
      {"MS", "\t \n", 0, {}, 3},
      {"MS", "x", 0, {}, 0},
      {"A\n", "A", 0, {}, 1},    // a final newline adds no element
      {"A\n\n", "A", 0, {}, 1},  // ... but two make an empty element, met at the end
      {"A\n\n", "A\n", -1, {}, 1},
      {P({"A", "", "B"}), "AB", -1, {}, 1},
      {P({"MS", ""}), "  \n", 0, {}, 3},
      {"\n", "", 0, {}, 0},
      {"\n", "x", -2, {}, 0},
      {"T", "A1", 0, {}, 1},
      {"ALN", "A1b_", 0, {}, 3},
      {"T", "1A", -2, {}, 0},
      {"ALN", "1A", -2, {}, 0},
      {"T", "\x80\xA8z\xA9", 0, {}, 3},  // extended letters run from 0x80 to 0xA8
      {"T", "\xA9", -2, {}, 0},
      {"ALN",
       "\xA0"
       "9\xA8",
       0,
       {},
       3},
      {"ANY", "abc\n", 0, {}, 4},
      {P({"COLON", "COLON"}), "::x", 0, {}, 2},
      {"COLON", "x:", -2, {}, 0},
      {P({"A", "EOL"}), "A", 0, {}, 1},
      {P({"A", "EOL"}), "A\n", 0, {}, 2},
      {P({"A", "EOL"}), "AB", -1, {}, 1},
      {P({"\"ab\"", "MS", "EOL"}), "ab  \n", 0, {}, 5},
      {"\"AB\"CD\"", "ABX", 0, {}, 2},  // the text ends at the second quote
      {"\"\"", "xyz", 0, {}, 0},
      {"\"", "xyz", 0, {}, 0},  // a lone quote is the empty literal
      {"\"N\"", "N", 0, {}, 1},
      {"\"AB", "AB", -3, {}, 0},
      {"\"AB\"", "A", -2, {}, 0},
      {P({"A", "\"B"}), "AB", -3, {}, 1},  // malformed elements abort whatever matched
      {P({"X", "\"B"}), "AB", -2, {}, 0},  // ... but only when reached
      {std::string(1023, 'a'), std::string(1100, 'a'), -3, {}, 0},
      {std::string(1022, 'a'), std::string(1100, 'a'), 0, {}, 1022},
      {"ANY", std::string("ab\0cd", 5), 0, {}, 2},  // the line text ends at a NUL
      {P({"\"ab\"", "EOL"}), std::string("ab\0\n", 4), 0, {}, 2},
      {P({"MS", "\"X\"", "#A[N]"}), "  Y 5", -1, {}, 2},
      {P({"MS", "\"X\""}), "", -1, {}, 0},
      // A leading MS and literal are tested first, on the line text alone.
      {P({"MS", "\"AB\"", "ANY"}), std::string(" AB\0CD", 6), 0, {}, 3},
      {P({"MS", "\"AB\""}), std::string(" A\0B", 4), -1, {}, 1},
      {P({"MS", "\"A\""}), std::string("  \0A", 4), -1, {}, 2},
      {P({"MS", std::string("\"A\0B\"", 5)}), std::string("A\0B", 3), -1, {}, 0},
      {P({"MS", "AB", "MS", "#A[N]"}), "  AB 7", 0, {{"#A", "7"}}, 6},
      // Refused at the literal's first byte: the captures of the match before go.
      {P({"MS", "AB", "MS", "#A[N]"}), "  XB 7", -1, {}, 2},
      {P({"MS", "\"AB\"", "#A[T]"}), "  AB 7", -1, {}, 4},
      // Long runs of blanks, tabs among them, a NUL inside or after them.
      {P({"MS", "\"X\""}), std::string(8, ' '), -1, {}, 8},
      {P({"MS", "\"X\""}), std::string(16, ' ') + "X", 0, {}, 17},
      {P({"MS", "\"X\""}), std::string(10, ' ') + '\0' + "     X", -1, {}, 10},
      {P({"MS", "\"X\""}), std::string(9, ' ') + "\t" + std::string(9, ' ') + "\vX", 0, {}, 21},
      {P({"\"A\"", "MS", "EOL"}), "A" + std::string(20, ' ') + "\t \n", 0, {}, 24},
      {P({"\"A\"", "MS", "#B[N]"}), "A" + std::string(11, ' ') + '\0' + "5", -1, {}, 12},
  });
}

TEST(MatchPattern, NumberGrowthAndGiveBack) {
  struct N {
    const char* line;
    const char* taken;  // nullptr: N fails
  };
  const N cases[] = {
      {"12.5E+03 kg", "12.5E+03"},
      {"1,234.5", "1,234.5"},
      {"1.5-03", "1.5-03"},
      {"1.5-03\n", "1.5-03"},
      {"-.5", "-.5"},
      {"5, 6", "5,"},
      {"1E5 ", "1"},
      {"1E5", "1E5"},
      {"abc", nullptr},
      {", ", ","},
      {"12", "12"},
      {"-5x", "-5"},
      {"+5", "+5"},
      {"--5", nullptr},
      {"1e", "1"},
      {"1e+", "1"},
      {"1e+5x", "1e+5"},
      {".5", ".5"},
      {".", nullptr},
      {"5.", "5."},
      {"1-2-3", "1-2"},
      {"0x1A", "0"},
      {"inf", nullptr},
      {"1,,2", "1,,2"},
      {"12kg", "12"},
      {"-,5", "-,5"},
      {"1.234-05 ", "1.234-05"},
      {" 5", nullptr},
      {"-", "-"},
      {"", nullptr},
      {"2.0+02", "2.0+02"},
      {"1\xC3"
       "5",
       "1"},
      {"1E+5,3 x", "1E+5,3"},
      {"1E+55E", "1E+55"},
      {"1.5-03-4", "1.5-03"},
      {"-5-3.", "-5-3"},
      {"+.5", nullptr},
      {"-.5e-3x", "-.5e-3"},
      {"5e-", "5"},
      {"5e-x", "5"},
      {"2,5e1,0", "2,5e1,0"},
      {"1.2.3", "1.2"},
      {".5.", ".5"},
      {"5-", "5"},
      {"5e,5", "5e,5"},
      {"5-,5", "5"},
      {"1e5e5", "1"},
      {"S12", nullptr},
      {"\xB0"
       "5",
       nullptr},
      {"e5", nullptr},
  };
  std::vector<Case> table;
  for (const N& n : cases) {
    if (n.taken)
      table.push_back({"#X[N]", n.line, 0, {{"#X", n.taken}}, long(strlen(n.taken))});
    else
      table.push_back({"#X[N]", n.line, -2, {}, 0});
  }
  // A sign exponent gets its 'E' only in a rest of at most 510 bytes (the
  // sign in front and the commas do not count).
  const std::string d508(508, '7'), d509(509, '7');
  std::string commas;
  for (int i = 0; i < 254; ++i) commas += "7,";
  const std::pair<std::string, std::string> limits[] = {
      {d508 + "-5 kg", d508 + "-5"},          {d509 + "-5 kg", d509},
      {"-" + d508 + "-5", "-" + d508 + "-5"}, {"-" + d509 + "-5", "-" + d509},
      {commas + "7-5 x", commas + "7-5"},
  };
  for (const auto& [line, taken] : limits)
    table.push_back({"#X[N]", line, 0, {{"#X", taken}}, long(taken.size())});
  check_cases(table);
}

TEST(MatchPattern, Captures) {
  check_cases({
      {"#X[N,MS]", "   \n", 0, {{"#X", ""}}, 4},
      {"#X[N]", "   \n", -2, {}, 0},
      {"#X[MS,N]", "7", 0, {{"#X", "7"}}, 1},
      {"#X[N,N]", "7", 0, {{"#X", "7"}}, 1},
      {"#X[N", "7", 0, {{"#X", "7"}}, 1},  // a missing ']' ends the types at the element's end
      {"#X[N]junk", "7", 0, {{"#X", "7"}}, 1},
      {"#[T]", "ab", 0, {{"#", "ab"}}, 2},
      {P({"#X[ET]", "\"FEED\""}), "PUMP OUT FEED", 0, {{"#X", "PUMP OUT "}}, 13},
      {P({"#X[ET]", "\"FEED\""}), "PUMP 1 FEED", -2, {}, 5},
      {P({"#X[ET,MS]", "\"FEED\""}), "PUMP 1 FEED", -1, {{"#X", ""}}, 5},
      {P({"#A[T]", "#B[N]", "\"Z\""}), "ab12Y", -1, {{"#A", "ab"}, {"#B", "12"}}, 4},
      {P({"#A[N]", "MS", "#A[N]"}), "1 2", 0, {{"#A", "1"}, {"#A", "2"}}, 3},
      {P({"#A[ALN]", "COLON", "#B[ETN]", "EOL"}),
       "ab1:x 9\n",
       0,
       {{"#A", "ab1"}, {"#B", "x 9"}},
       8},
      {P({"#A[T,MS]", "#B[N,MS]", "#C[T]"}), "  x", 0, {{"#A", ""}, {"#B", ""}, {"#C", "x"}}, 3},
      {"#X", "1", -4, {}, 0},
      {"#X[Q]", "1", -4, {}, 0},
      {"#X[N,T]", "1", -4, {}, 0},
      {"#X[MS]", "1", -4, {}, 0},
      {"#X[]", "1", -4, {}, 0},
      {"#X[N,]", "1", -4, {}, 0},
      {"#X[N, MS]", "1", -4, {}, 0},
      {P({"#A[N]", "#X"}), "1", -4, {{"#A", "1"}}, 1},
  });
}

TEST(MatchPattern, TextUpToStopElement) {
  const std::string lit256 = "\"" + std::string(254, 'z') + "\"";
  const std::string lit255 = "\"" + std::string(253, 'z') + "\"";
  check_cases({
      {P({"ET", "MS"}), "ab cd", 0, {}, 3},
      {P({"ETN", "MS"}), "a1 b", 0, {}, 3},
      {P({"ET", "N"}), "ab12", 0, {}, 4},
      {P({"ETN", "N"}), "ab12", -3, {}, 0},
      {P({"ET", "ANY"}), "ab1", 0, {}, 3},
      {P({"ETN", "ANY"}), "ab1\n", 0, {}, 4},
      {P({"ETN", "ANY"}),
       "ab\xFF"
       "c",
       0,
       {},
       4},  // 255 is not printable
      {P({"ET", "COLON", "ANY"}), "ab:c", 0, {}, 4},
      {P({"ET", "EOL"}), "ab\n", 0, {}, 3},
      {P({"ET", "T"}), "abTx", 0, {}, 4},      // T is searched for as a letter
      {P({"ET", "\"Z\""}), "abc", -2, {}, 3},  // not found: the cursor stays at the scan's end
      {P({"ET", "\"a\""}), "abc", -2, {}, 0},  // found at once: nothing consumed
      {P({"ET", "\"1\""}), "ab1", -2, {}, 2},  // ET stops at a digit before trying
      {P({"ETN", "\"1\""}), "ab1", 0, {}, 3},
      {P({"ET", "\"Z"}), "abZ", -2, {}, 3},  // a malformed stop is never found
      {P({"#X[ET,MS]", "\"Z"}), "ab", -3, {{"#X", ""}}, 2},
      {"ET\n\n", "ab", -2, {}, 2},  // the empty stop element is never met inside the text
      {P({"ET", "#Y[N]"}), "ab12", 0, {{"#Y", "12"}}, 4},
      {P({"ET", "#Y[N,MS]"}), "ab", 0, {{"#Y", ""}}, 2},
      {P({"ET", "#Y[ET]"}), "ab", -3, {}, 0},
      {P({"ET", "#Y[ETN,MS]"}), "ab", -3, {}, 0},
      {P({"ET", "#Y[T]"}), "ab", -3, {}, 0},
      {P({"ET", "#Y[ALN,MS]"}), "ab", -4, {}, 0},
      {P({"ET", "#Y"}), "ab", -4, {}, 0},
      {P({"ETN", "#Y[N]"}), "ab", -4, {}, 0},
      {P({"ETN", "#Y[T]"}), "ab", -3, {}, 0},
      {P({"ET", lit256}), "ab", -3, {}, 0},
      {P({"ET", lit255}), "ab", -2, {}, 2},
      {"ET", "ab", -2, {}, 0},
      {P({"A", "ET"}), "Ab", -1, {}, 1},
  });
}

// Patterns and lines made of the pieces that matter to the matcher.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string pattern() {
    static const char* const kElements[] = {
        "MS",    "N",          "T",       "ALN",       "ET",         "ETN",    "ANY",   "COLON",
        "EOL",   "",           "ms",      "\"",        "\"\"",       "\"a",    "#A[N]", "#B[N,MS]",
        "#C[T]", "#D[T,MS]",   "#E[ALN]", "#F[ET]",    "#G[ETN,MS]", "#H[MS]", "#I",    "#J[N,T]",
        "#K[X]", "#L[ALN,MS]", "#M[ETN]", "#N[ET,MS]", "#O[N"};
    std::string p;
    int n = pick(6);
    for (int i = 0; i < n; ++i) {
      if (i > 0) p += '\n';
      int k = pick(3);
      if (k == 0)
        p += kElements[pick(std::size(kElements))];
      else if (k == 1)
        p += "\"" + text(3) + "\"";
      else if (pick(10) == 0)
        p += std::string(pick(2) ? 256 : 1023, 'a');
      else
        p += text(2);
    }
    if (pick(4) == 0) p += '\n';
    return p;
  }

  std::string text(int max) {
    static const char kChars[] = "aZe E5-+.,:1 \t\n0x\x80\xA8\xA9\xFF\"";
    std::string t;
    int n = pick(max + 1);
    for (int i = 0; i < n; ++i) t += kChars[pick(sizeof kChars - 1)];
    return t;
  }

  std::string line() {
    std::string l = text(12);
    if (pick(8) == 0) l += '\0' + text(3);
    return l;
  }

 private:
  int pick(size_t n) { return static_cast<int>(rng_() % n); }
  std::mt19937 rng_;
};

// Matches `line` against `pattern` and compares the result, the cursor and
// the captures with the reference matcher's.
void expect_reference_result(LoadRun& run, const std::string& pattern, const std::string& line) {
  run.cur_line = line;
  int r = match_text(run, pattern);
  testing::ReferenceResult ref = testing::reference_match(pattern, line);
  ASSERT_EQ(r, ref.result) << "pattern [" << pattern << "] line [" << line << "]";
  ASSERT_EQ(run.line_pos, ref.line_pos) << "pattern [" << pattern << "] line [" << line << "]";
  ASSERT_EQ(captures_of(run), ref.captures) << "pattern [" << pattern << "] line [" << line << "]";
}

TEST(MatchPattern, AgreesWithReferenceOnGeneratedPatterns) {
  Generator gen(20240611);
  LoadRun run;
  for (int i = 0; i < 4000; ++i) {
    std::string pattern = gen.pattern();
    for (int j = 0; j < 8; ++j) {
      std::string line = gen.line();
      ASSERT_NO_FATAL_FAILURE(expect_reference_result(run, pattern, line));
    }
  }
}

// The number element decides most steps without the full test; lines made
// of the pieces of numbers (signs, commas, points, exponents, sign exponents
// and what may follow them) must give what growing by the full test gives.
TEST(MatchPattern, NumberElementAgreesWithReferenceOnNumberForms) {
  std::mt19937 rng(31);
  auto pick = [&](const auto& options) { return std::string(options[rng() % std::size(options)]); };
  const char* const leads[] = {"", "", "", "-", "+", ".", "-.", "+.", ",", "--", "e", " "};
  const char* const mantissas[] = {"5",  "12", "1,013",     "0.25", "20.25",
                                   "5.", ".",  "1,2,3.4,5", "7.7.7"};
  const char* const exponents[] = {"", "", "e", "E", "-", "+", "e+", "E-", "e,", "-,", ",-", "E+-"};
  const std::string tails[] = {"",
                               " ",
                               "x",
                               "-",
                               "+",
                               ".",
                               ",",
                               "e",
                               "E",
                               "5",
                               ":",
                               "\n",
                               "\xC3",
                               std::string("\0"
                                           "7",
                                           2)};
  const char* const patterns[] = {"#X[N]", "MS\n#X[N]\nANY", "#X[N]\nN", "#X[N]\n#Y[N,MS]\nEOL"};
  LoadRun run;
  for (int i = 0; i < 20000; ++i) {
    std::string line = pick(leads) + pick(mantissas);
    const std::string exponent = pick(exponents);
    if (!exponent.empty()) line += exponent + std::to_string(rng() % 1000).substr(0, rng() % 4);
    line += pick(tails) + pick(tails);
    if (rng() % 4 == 0) line += pick(mantissas) + pick(exponents) + pick(tails);
    const std::string pattern = pick(patterns);
    ASSERT_NO_FATAL_FAILURE(expect_reference_result(run, pattern, line));
  }
}

TEST(MatchPattern, MatchPatternUsesCurPatternAndMatchTextLeavesIt) {
  LoadRun run;
  run.cur_pattern = P({"#A[N]"});
  run.cur_line = "42";
  EXPECT_EQ(match_pattern(run), 0);
  EXPECT_EQ(captures_of(run), (Captures{{"#A", "42"}}));
  EXPECT_EQ(match_text(run, "#B[T]"), -2);
  EXPECT_EQ(run.cur_pattern, "#A[N]");
  EXPECT_TRUE(run.captures.empty());  // emptied at the start of every attempt
}

TEST(MatchPattern, PatternChangedInPlaceIsParsedAgain) {
  LoadRun run;
  run.cur_line = "AB";
  run.cur_pattern = "\"A\"";
  EXPECT_EQ(match_pattern(run), 0);
  run.cur_pattern[1] = 'X';  // same size, same buffer, new text
  EXPECT_EQ(match_pattern(run), -2);
}

TEST(MatchPattern, ManyDistinctPatternsKeepWorking) {
  LoadRun run;
  run.cur_line = "v9999 tail";
  for (int i = 0; i < 10000; ++i) {
    std::string p = P({"\"v" + std::to_string(i) + "\"", "MS", "ANY"});
    bool prefix = i == 9 || i == 99 || i == 999 || i == 9999;
    EXPECT_EQ(match_text(run, p), prefix ? 0 : -2) << i;
  }
  EXPECT_EQ(match_text(run, "\"v9999\""), 0);
}

// Former bugs.

// The capture value of an explained step is a copy: a view into the capture
// list's storage dangled once a later capture made the list grow.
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

// Long numbers (the insertion limit reached inside N), NULs and bytes above
// 127 on number-heavy lines, once handled apart from the reference.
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

}  // namespace
}  // namespace kivra
