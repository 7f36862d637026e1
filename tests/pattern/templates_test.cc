#include "pattern/templates.h"

#include <optional>

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "support/scan_run.h"

namespace kivra {
namespace {

class Templates : public ::testing::Test {
 protected:
  void SetUp() override {
    run().object_in_memory = true;
    run().memory.emplace();
    run().memory->set("#STREAM", "S12");
    run().memory->set("#ID", "101");
    run().memory->set("#UNIT", "m3/h");
    run().memory->set("#abc", "low");
    run().memory->set("#9A", "nine");
  }
  LoadRun& run() { return t_.run; }
  std::string expand(std::string text, int mode) {
    expand_pattern_template(run(), "vars", text, mode);
    return text;
  }
  std::string substitute(std::string pattern) {
    run().cur_pattern = std::move(pattern);
    substitute_pattern_variables(run());
    return run().cur_pattern;
  }
  testing::TestRun t_;
};

TEST_F(Templates, PatternMode) {
  const std::pair<std::string, std::string> cases[] = {
      {"MS\n_STREAM\nANY", "MS\n\"S12\"\nANY\n"},
      {"N\nFEED", "N\n\"FEED\"\n"},
      {"MS\nN\nT\nALN\nET\nETN\nANY\nEOL\nCOLON\n", "MS\nN\nT\nALN\nET\nETN\nANY\nEOL\nCOLON\n"},
      {"_abc\n_9A", "\"_abc\"\n\"_9A\"\n"},  // not references: '_' and an upper-case letter only
      {"\"AB\"CD", "\"AB\"\n"},
      {"\"AB", "\"AB\"\n"},
      {"AB\"CD", "\"AB\"\n"},
      {"#X[N]", "\"#X[N]\"\n"},
      {"MS\n\nANY", "MS\n\nANY\n"},
      {"_NOPE", "\"\"\n"},
      {"ms", "\"ms\"\n"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expand(in, kTemplatePatternMode), out) << in;
}

TEST_F(Templates, NameMode) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"P-\n_ID", "P-101"},
      {"MS\nA\n\nB\n", "MSAB"},
      {"_STREAM\n\"-\"x\n_NOPE", "S12-"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expand(in, kTemplateNameMode), out) << in;
}

// A template parsed once expands as its text does, whatever the variables.
TEST_F(Templates, ParsedNameTemplateExpandsAsItsText) {
  const std::string a100(100, 'a');
  std::string many;
  for (int i = 0; i < 11; ++i) many += a100 + "\n";
  const std::string cases[] = {
      "\"P-\n_ID",
      "MS\nA\n\nB\n",
      "_STREAM\n\"-\"x\n_NOPE",
      "",
      "\n\n",
      "_STREAM",
      "_abc\n_9A",
      "\"\"\n_ID",
      "AB\"CD\n\"E",
      "N\nETN\nEOL",
      many + "b",
      many + "_BIG",
      "A\n_BIG\nB",
      std::string(1023, 'c'),
      std::string(1024, 'c'),
  };
  run().memory->set("#BIG", std::string(2000, 'z'));
  for (const std::string& text : cases) {
    NameTemplate parsed;
    parse_name_template(text, parsed);
    EXPECT_EQ(parsed.source, text);
    EXPECT_EQ(expand_name_template(parsed, &*run().memory), expand(text, kTemplateNameMode))
        << text;
    run().memory->set("#ID", "7");
    EXPECT_EQ(expand_name_template(parsed, &*run().memory), expand(text, kTemplateNameMode))
        << text;
    run().memory->set("#ID", "101");
    std::optional<NameValueList> kept = std::move(run().memory);
    run().memory.reset();
    EXPECT_EQ(expand_name_template(parsed, nullptr), expand(text, kTemplateNameMode)) << text;
    run().memory = std::move(kept);
  }
}

TEST_F(Templates, SubstitutePatternVariables) {
  const std::pair<std::string, std::string> cases[] = {
      {"MS\n_UNIT\n#FLOW[N]", "MS\n\"m3/h\"\n#FLOW[N]\n"},
      {"_abc\n_9A", "\"low\"\n\"nine\"\n"},  // every '_' element is a reference here
      {"_NEVER", "\"\"\n"},
      {"_", "\"\"\n"},
      {"A\nB", "A\nB\n"},
      {"A\n", "A\n"},
      {"A\n\nB", "A\n\nB\n"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(substitute(in), out) << in;
}

TEST_F(Templates, AbsentMemoryListsGiveEmptyValues) {
  run().memory.reset();
  EXPECT_EQ(expand("_STREAM", kTemplatePatternMode), "\"\"\n");
  EXPECT_EQ(substitute("_STREAM"), "\"\"\n");
}

TEST_F(Templates, VariablesFromTheSpecificationFile) {
  testing::TempDir dir;
  std::string spec = dir.file("spec");
  ObjectFiles& files = *t_.files;
  ASSERT_EQ(files.create(spec), 0);
  ASSERT_EQ(files.write_slot(spec, "vars", "#ID", 'c', "7", 0), 0);
  run().spec_path = spec;
  run().object_in_memory = false;
  run().variable_object = "vars";
  EXPECT_EQ(expand("\"P-\n_ID\n_NOPE", kTemplateNameMode), "P-7");
  EXPECT_EQ(expand("_ID", kTemplatePatternMode), "\"7\"\n");
  EXPECT_EQ(expand("_ID", kTemplateNameMode).size(), 1u);
  EXPECT_EQ(substitute("_ID\n_NOPE"), "\"7\"\n\"\"\n");
  run().variable_object = "other";
  EXPECT_EQ(substitute("_ID"), "\"\"\n");
  files.close_discard(spec);
}

// Expansions stop at the first whole piece that would pass 1023 characters.
TEST_F(Templates, LongNamesKeepTheLeadingPiecesThatFitAndPatternsStayWhole) {
  const std::string a100(100, 'a');
  std::string many;
  for (int i = 0; i < 11; ++i) many += a100 + "\n";
  EXPECT_EQ(expand(many + "b", kTemplateNameMode), std::string(1000, 'a'));
  // Exactly at the limit fits.
  EXPECT_EQ(expand(std::string(1023, 'c'), kTemplateNameMode), std::string(1023, 'c'));
  EXPECT_EQ(expand(std::string(1024, 'c'), kTemplateNameMode), "");
  // A pattern is never cut: the eleven pieces are all there.
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += "\"" + a100 + "\"\n";
  EXPECT_EQ(expand(many, kTemplatePatternMode), expected);
  run().memory->set("#BIG", std::string(2000, 'z'));
  EXPECT_EQ(expand("A\n_BIG\nB", kTemplatePatternMode),
            "\"A\"\n\"" + std::string(2000, 'z') + "\"\n\"B\"\n");
  EXPECT_EQ(substitute("A\n_BIG\nB"), "A\n\"" + std::string(2000, 'z') + "\"\nB\n");
  EXPECT_EQ(substitute(std::string(1023, 'd')), std::string(1023, 'd') + "\n");
}

// Former bugs.

// Truncation at 1023 turned a pattern that can never match into one that
// matches: the dropped elements would have failed the match. A sound result
// never matches, by the scanner's rule (over 1023 characters) or by the
// matcher's result.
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
  substitute_pattern_variables(run);  // as search_item does
  EXPECT_EQ(scan_report(run, "first", 0, false), -1);
}

}  // namespace
}  // namespace kivra
