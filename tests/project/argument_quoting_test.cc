#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivra {
namespace {

using Args = std::vector<std::string>;

TEST(ArgumentQuoting, QuotingEscapesQuotesAndTheBackslashesBeforeThem) {
  struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"two words", R"("two words")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir\file)", R"("C:\dir\file")"},  // backslashes before letters stay single
      {R"(C:\dir\)", R"("C:\dir\\")"},         // before the closing quote they double
      {R"(a\"b)", R"("a\\\"b")"},              // before a quote: doubled, plus one
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(\\)", R"("\\\\")"},
      {R"(")", R"("\"")"},
      {R"(" "x)", R"("\" \"x")"},
      {"tab\there", "\"tab\there\""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(quote_argument(c.text), c.quoted) << c.text;
  }
}

TEST(ArgumentQuoting, SplittingFollowsTheArgumentRules) {
  struct {
    const char* line;
    Args args;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("" x)", {"", "x"}},
      {R"(a ")", {"a", ""}},  // a quote that starts an argument makes one
      {R"(a\b)", {R"(a\b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},  // 2n backslashes: n, and the quote counts
      {R"(a\\\"b)", {R"(a\"b)"}},     // 2n+1: n and a literal quote
      {R"("a""b")", {R"(a"b)"}},      // two quotes inside a quoted stretch
      {R"(end\\)", {R"(end\\)"}},
      {"", {}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
  }
}

// No text can end its piece early or add a piece.
TEST(ArgumentQuoting, QuotedTextsSplitBackIntoExactlyThemselves) {
  const char* texts[] = {"",
                         " ",
                         "a b",
                         "\"",
                         "\"\"",
                         "\\",
                         "\\\\",
                         "\\\"",
                         "a\\",
                         "a\\\\",
                         "\" \"",
                         "x\" \"y",
                         "\\\" -q \\",
                         "\t",
                         "C:\\Program Files\\",
                         "'single'",
                         "ends with quote\""};
  Args all(std::begin(texts), std::end(texts));
  std::string line;
  for (const std::string& t : all) {
    EXPECT_EQ(split_command_line(quote_argument(t)), Args{t}) << t;
    line += quote_argument(t) + " ";
  }
  EXPECT_EQ(split_command_line(line), all);
}

}  // namespace
}  // namespace kivra
