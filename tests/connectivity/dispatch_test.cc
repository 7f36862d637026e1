// The dispatch on the input file type, the "corvid" stream list and the
// line limit every reader shares.
#include <string>
#include <vector>

#include "connectivity/connectivity_fixture.h"
#include "connectivity/readers.h"

namespace kivra::testing {
namespace {

// A report holding a section of every family, so that each family's reader
// finds its own.
const Names kEveryFamily = {
    " STREAM SECTION.......",
    "   FEED ..",
    " RUN CONTROL SECTION",
    " +++++UNIT CALCULATION SEQUENCE ANALYSIS",
    " --------  --------  --------",
    columns({{1, "1"}, {11, "MIXER 1 M-1"}, {22, "2"}}),
    " FLOWSHEET SUMMARY",
    "Equipment",
    "---------",
    columns({{0, "1 MIXR MIX-1"}, {25, "3 -4"}}),
    " Stream Connections",
    "Number  Block  Streams in and out",
    "------",
    "1 MIXER 5 -6",
    "END",
};

// The status texts are compared whole and in order. They begin with "write 7" because the
// fixture's determine() builds its status sink with 7.
struct DispatchCase {
  const char* input_type;
  ReportFamily family;
  Names status;    // status window lines written
  Names streams;   // "stream_list" of the output; empty: no such object
  bool equipment;  // "_equipment_" exists
  bool rewound;    // the report stands at its start afterwards
};

// The input type must match exactly: another case, a trailing blank or an empty text all give
// kOther. pipit is a family of its own, yet like kOther it writes no status and no lists and
// leaves the report at its start.
TEST_F(ConnectivityTest, DispatchRunsTheReaderOfTheExactInputType) {
  const std::string determining = "write 7 3 Determining connectivity";
  // The expected streams come from kEveryFamily. The "3 -4" of the equipment line gives 3 and 4
  // without the sign, and the "5 -6" of the block line gives 6 before 5.
  const DispatchCase cases[] = {
      {"corvid",
       ReportFamily::kCorvid,
       {determining, "write 7 4 Reading in stream list", "write 7 3 "},
       {"FEED"},
       false,
       true},
      {"chemshare",
       ReportFamily::kChemshare,
       {determining, "write 7 4 Reading in stream list"},
       {"1", "2"},
       true,
       false},
      {"chemcad",
       ReportFamily::kChemcad,
       {determining, "write 7 3 Reading in stream list"},
       {"3", "4"},
       true,
       false},
      {"wingems",
       ReportFamily::kWingems,
       {determining, "write 7 3 Reading in stream list"},
       {"6", "5"},
       true,
       false},
      {"pipit", ReportFamily::kPipit, {}, {}, false, true},
      {"simsci", ReportFamily::kOther, {}, {}, false, true},
      {"Corvid", ReportFamily::kOther, {}, {}, false, true},
      {"CHEMCAD", ReportFamily::kOther, {}, {}, false, true},
      {"chemshare ", ReportFamily::kOther, {}, {}, false, true},
      {"", ReportFamily::kOther, {}, {}, false, true},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.input_type);
    // New files and an empty status list for each case; otherwise the lists of the case before
    // would satisfy the checks for this one.
    fresh_files();
    t_.status.lines.clear();
    report(kEveryFamily);
    EXPECT_EQ(determine(c.input_type), c.family);
    EXPECT_EQ(t_.status.lines, c.status);
    // Checked apart from the members, so that a missing object is told from one that exists but is
    // empty.
    EXPECT_EQ(output_has("stream_list"), !c.streams.empty());
    EXPECT_EQ(output_members("stream_list"), c.streams);
    EXPECT_EQ(output_has("_equipment_"), c.equipment);
    // next_line consumes a line, so this check comes last. The first line occurs only once in the
    // report, so reading it again means that the report was rewound.
    EXPECT_EQ(next_line() == kEveryFamily[0], c.rewound);
  }
}

TEST_F(ConnectivityTest, RunSetsTheFamilyFlagsOfItsInputType) {
  struct FlagCase {
    const char* input_type;
    bool pipit, chemcad;
  } cases[] = {
      {"pipit", true, false},  {"chemcad", false, true}, {"corvid", false, false},
      {"Pipit", false, false}, {"other", false, false},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.input_type);
    report(kEveryFamily);
    t_.run.spec_path = spec_;
    t_.run.output_path = out_;
    // Both flags start as the opposite of what is expected, so the call has to set each of them,
    // to false as well as to true.
    t_.run.is_pipit_report = !c.pipit;
    t_.run.is_chemcad_report = !c.chemcad;
    determine_connectivity(t_.run, c.input_type);
    EXPECT_EQ(t_.run.is_pipit_report, c.pipit);
    EXPECT_EQ(t_.run.is_chemcad_report, c.chemcad);
  }
}

struct StreamListCase {
  const char* name;
  Names report;
  Names streams;
  std::string next;  // the line read after the reader, before the dispatch rewinds
};

// The heading's indentation sets that of the names: with one blank before STREAM SECTION they
// stand after three. In the first case LATE, after two blanks, ends the list and is consumed, so
// MORE is the next line read.
TEST_F(ConnectivityTest, CorvidStreamListFollowsTheIndentationOfItsHeading) {
  const StreamListCase cases[] = {
      {"names of lines two blanks deeper than the heading",
       {" STREAM SECTION.......", "   FEED PROD .....", "   RECYCLE ..", "  LATE ..", "   MORE .."},
       {"FEED", "PROD", "RECYCLE"},
       "   MORE .."},
      {"substream and description lines are passed over at any indentation",
       {"  STREAM SECTION.......", " SUBSTREAM MIXED ..", "DESCRIPTION ..", "    S1 ..", "<after>"},
       {"S1"},
       "<end>"},
      {"a line without two points is passed over",
       {"STREAM SECTION.......", "  STREAM ID   NAMES", "  S1 S2 ..", "  S3 .  .", "  S4 ..",
        "<x>"},
       {"S1", "S2", "S4"},
       "<end>"},
      {"the end line ends the list and is consumed",
       {"STREAM SECTION.......", "  S1 ..", " RUN CONTROL SECTION", "  S2 .."},
       {"S1"},
       "  S2 .."},
      {"names up to the first two points only",
       {"STREAM SECTION.......", "  A B..C ..", "<x>"},
       {"A", "B"},
       "<end>"},
      {"two points right after the blanks are no stream line",
       {"STREAM SECTION.......", "  .. X", "  S1 ..", "<x>"},
       {"S1"},
       "<end>"},
      {"no heading, no streams", {"  S1 ..", "  S2 .."}, {}, "<end>"},
  };
  for (const StreamListCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_files();
    report(c.report);
    ReportLines lines(t_.run);
    // Called without the dispatch, which would rewind the report and hide where the reader
    // stopped.
    read_corvid_stream_list(lines, files());
    EXPECT_EQ(output_members("stream_list"), c.streams);
    EXPECT_EQ(spec_members("stream_list"), c.streams);
    // Expected even when the report has no heading and the stream list is empty.
    EXPECT_TRUE(spec_has("_stream_variable_"));
    EXPECT_FALSE(output_has("_equipment_"));
    EXPECT_EQ(next_line(), c.next);
  }
}

// Lines "S1 .." to "S<n> .." under a stream section heading.
Names stream_section(int n) {
  Names lines = {"STREAM SECTION......."};
  for (int i = 1; i <= n; ++i) lines.push_back("  S" + std::to_string(i) + " ..");
  return lines;
}

// Of 205 stream lines the first 200 are taken. The line after the limit must not be consumed, so
// S201 is still there to read.
TEST_F(ConnectivityTest, ReaderReadsAtMost200LinesAfterItsHeading) {
  report(stream_section(205));
  ReportLines lines(t_.run);
  read_corvid_stream_list(lines, files());
  Names streams = output_members("stream_list");
  ASSERT_EQ(streams.size(), 200u);
  EXPECT_EQ(streams.back(), "S200");
  EXPECT_EQ(next_line(), "  S201 ..");
}

TEST_F(ConnectivityTest, LineLimitCountsFromTheReset) {
  report(stream_section(3));
  ReportLines lines(t_.run);
  // One line short of the limit, so the first call may still read, and takes the heading. The
  // second is refused by the count alone, as RUN occurs on none of these lines.
  ConnectivityReading reading{.line_count = kConnectivityLineLimit - 1};
  EXPECT_TRUE(read_connectivity_line(lines, reading, "\"RUN\""));
  EXPECT_FALSE(read_connectivity_line(lines, reading, "\"RUN\""));
  EXPECT_EQ(next_line(), "  S1 ..");  // the 201st line was not read
}

TEST(ConnectivityTexts, WordsAndColumns) {
  // Blanks, tabs and the newline all separate words, and no newline follows the last word.
  EXPECT_EQ(words_to_text_list("  1 2\t 3\n"), "1\n2\n3");
  EXPECT_EQ(words_to_text_list("   "), "");
  // The arguments are a start counted from 0 and a length: 1 and 4 give "bc d". A length past the
  // end is cut and the newline dropped, and a start past the end gives an empty text.
  EXPECT_EQ(column_text("abc def\n", 4, 99), "def");
  EXPECT_EQ(column_text("abc def\n", 1, 4), "bc d");
  EXPECT_EQ(column_text("abc", 5, 2), "");
  EXPECT_EQ(column_text("", 0, 3), "");
}

}  // namespace
}  // namespace kivra::testing
