// The trace page and `kivra why` over hand-written trace records.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/browser_fixture.h"
#include "cli/trace_page.h"
#include "cli/trace_why.h"
#include "host/object_file.h"
#include "support/fakes.h"

namespace kivra {
namespace {

// Checks the HTML trace page and the why command over one nine-line report and a hand-written set
// of records, so every expected line, column and id can be read off these two texts. Trace writes
// both into a scratch directory behind a load record, its page method renders them and returns the
// HTML, and the why helper runs the command in process and collects its exit code and output. The
// records give positions in kReport counted from 1, so a blank added to the report shifts the
// spans, and the records and expected strings must change with it.
constexpr std::string_view kReport =
    " STREAM: FEED  DESCRIPTION: RAW\n"
    "   TEMPERATURE   C   25.00\n"
    "   COMPONENTS\n"
    "     ETHANE   0.0850\n"
    "\f PAGE 2\n"
    "     PROPANE  0.5210\n"
    "   END OF STREAM\n"
    " NAME        VALUE\n"
    " ALPHA       12.5\n";

// A stream block with a scroll list over a page break (line 5, matched by no
// item), and a table whose VALUE cell gives a value.
constexpr std::string_view kRecords = R"(
{"kind":"search","search":1,"object":"stream_search","flag":"all"}
{"kind":"pass","search":1,"pass":1}
{"kind":"bound","search":1,"pass":1,"bound":"start","pattern":"start pattern1","line":1}
{"kind":"capture","id":1,"search":1,"pass":1,"item":0,"variable":"#STREAM","line":1,"first":10,"last":13,"text":"FEED","value":"FEED","code":"c"}
{"kind":"match","search":1,"pass":1,"item":1,"pattern":"search pattern","line":2}
{"kind":"capture","id":2,"search":1,"pass":1,"item":1,"variable":"#TEMP","line":2,"first":22,"last":26,"text":"25.00","value":"25.00","code":"c"}
{"kind":"item","search":1,"pass":1,"item":1,"name":"stream_temperature","outcome":"found","line":2}
{"kind":"match","search":1,"pass":1,"item":2,"pattern":"search pattern","line":3}
{"kind":"match","search":1,"pass":1,"item":2,"pattern":"scroll pattern","line":4}
{"kind":"capture","id":3,"search":1,"pass":1,"item":2,"variable":"#COMP","line":4,"first":6,"last":11,"text":"ETHANE","value":"ETHANE","code":"x"}
{"kind":"match","search":1,"pass":1,"item":2,"pattern":"scroll pattern","line":6}
{"kind":"capture","id":4,"search":1,"pass":1,"item":2,"variable":"#COMP","line":6,"first":6,"last":12,"text":"PROPANE","value":"PROPANE","code":"x"}
{"kind":"item","search":1,"pass":1,"item":2,"name":"stream_composition","outcome":"found","line":3}
{"kind":"item","search":1,"pass":1,"item":3,"name":"stream_pressure","outcome":"not found","line":null}
{"kind":"bound","search":1,"pass":1,"bound":"stop","pattern":"stop pattern1","line":7}
{"kind":"slot","search":1,"pass":1,"object":"FEED","slot":"label","code":"c","value":"Stream FEED","pieces":[{"text":"Stream "},{"variable":"#STREAM","captures":[1]}],"captures":[1]}
{"kind":"slot","search":1,"pass":1,"object":"FEED","slot":"TEMPERATURE","code":"f","value":"25.00","pieces":[{"variable":"#TEMP","captures":[2]}],"captures":[2]}
{"kind":"slot","search":1,"pass":1,"object":"FEED","slot":"components","code":"x","value":"ETHANE\nPROPANE","pieces":[{"variable":"#COMP","captures":[3,4]}],"captures":[3,4]}
{"kind":"slot","search":1,"pass":1,"object":"FEED","slot":"unit","code":"c","value":"kW ","pieces":[{"text":"kW "}],"captures":[]}
{"kind":"block","search":1,"pass":1,"first":1,"last":7}
{"kind":"search","search":2,"object":"table_search","flag":"table"}
{"kind":"pass","search":2,"pass":1}
{"kind":"bound","search":2,"pass":1,"bound":"start","pattern":"table start","line":8}
{"kind":"columns","search":2,"pass":1,"line":8,"columns":[{"label":"NAME","first":2,"last":12},{"label":"VALUE","first":13,"last":18}]}
{"kind":"cell","search":2,"pass":1,"item":1,"line":9,"column":1,"first":14,"last":17}
{"kind":"capture","id":5,"search":2,"pass":1,"item":1,"variable":"#V","line":9,"first":14,"last":17,"text":"12.5","value":"12.5","code":"c"}
{"kind":"item","search":2,"pass":1,"item":1,"name":"value_cell","outcome":"found","line":9}
{"kind":"slot","search":2,"pass":1,"object":"T1","slot":"value","code":"f","value":"12.5","pieces":[{"variable":"#V","captures":[5]}],"captures":[5]}
{"kind":"block","search":2,"pass":1,"first":8,"last":9}
{"kind":"end","searches":2,"captures":5,"slots":5}
)";

// dir must stay the first member: the initialiser of report writes into it, and members are
// initialised in order of declaration. report and jsonl hold paths, not contents.
struct Trace {
  testing::TempDir dir;
  std::string report = dir.write("flow.rpt", kReport);
  std::string jsonl;
  explicit Trace(std::string_view records = kRecords) {
    jsonl = dir.write("t.jsonl", "{\"kind\":\"load\",\"report\":\"" + report + "\",\"lines\":9}" +
                                     std::string(records));
  }
  // Writes t.html anew on each call, so one Trace can be rendered under several limits. A failure
  // is recorded without ending the test, because a function that returns a value can't use the
  // fatal assertions.
  std::string page(const TraceLimits& limits = TraceLimits{}) const {
    std::string error;
    EXPECT_TRUE(make_trace_page(jsonl, dir.file("t.html"), limits, error)) << error;
    return testing::read_file(dir.file("t.html"));
  }
};

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(TracePage, SpansAreHighlightedOnTheirLinesAndLabelledByVariable) {
  Trace t;
  const std::string page = t.page();
  EXPECT_TRUE(has(page,
                  "<mark class=\"cap\" id=\"c2\" data-var=\"#TEMP\" data-line=\"2\" "
                  "title=\"#TEMP = 25.00 (c)\">25.00</mark>"))
      << page;
  // The form feed of the page-break line shows as one character.
  EXPECT_TRUE(has(page, "&#xA7; PAGE 2"));
  // An item that was not found has a null line in its record, yet the page must still name it.
  EXPECT_TRUE(has(page, "stream_pressure: not found"));
  // A plain substring search: any absolute address in the page would fail it, and the report and
  // records contain none.
  EXPECT_FALSE(has(page, "http"));  // self-contained: nothing fetched
  EXPECT_FALSE(has(page, "<script"));
}

TEST(TracePage, LinesInsideTheBlockThatNoItemMatchedAreShaded) {
  Trace t;
  const std::string page = t.page();
  EXPECT_TRUE(has(page, "<tr class=\"ln unmatched\" data-line=\"5\">")) << page;
  EXPECT_TRUE(has(page, "<tr class=\"ln matched\" data-line=\"6\">"));
  EXPECT_TRUE(has(page, "<tr class=\"ln bound\" data-line=\"7\">"));
  // The start line gave a value: not one the specification missed.
  EXPECT_TRUE(has(page, "<tr class=\"ln matched\" data-line=\"1\">"));
}

TEST(TracePage, SlotsLinkToEverySpanTheyWereComposedOf) {
  Trace t;
  const std::string page = t.page();
  // The two links are expected back to back, in the order of the slot's capture list, 3 then 4.
  EXPECT_TRUE(has(page,
                  "<a class=\"src\" href=\"#c3\" data-line=\"4\">line 4, 6-11 #COMP</a>"
                  "<a class=\"src\" href=\"#c4\" data-line=\"6\">line 6, 6-12 #COMP</a>"))
      << page;
  // The slot named unit has an empty capture list, so it gets this note in place of a link.
  EXPECT_TRUE(has(page, "<span class=\"none\">fixed text</span>"));
}

TEST(TracePage, TablesShowTheirColumnsOverTheHeaderAndTheCell) {
  Trace t;
  const std::string page = t.page();
  // The VALUE column spans 13 to 18, six characters, so its five-letter label is followed by one
  // blank.
  EXPECT_TRUE(has(page, "<span class=\"col\" title=\"VALUE\">VALUE </span>")) << page;
  EXPECT_TRUE(has(page, "<span class=\"cell\"><mark class=\"cap\" id=\"c5\""));
}

TEST(TracePage, ALargeTraceIsCappedWithANote) {
  Trace t;
  TraceLimits limits;
  limits.max_lines = 8;  // the stream block (7 lines) fits, the table (2 more) not
  const std::string page = t.page(limits);
  // This limit leaves out a whole block, not part of one: 7 + 2 = 9 lines exceed 8. The slot of T1
  // then names capture 5 in words, as there is no span to link to.
  EXPECT_TRUE(has(page, "1 further blocks of this search are not shown")) << page;
  EXPECT_TRUE(has(page, "This page is capped"));
  EXPECT_TRUE(has(page, "capture 5 (its block is not shown)"));
  // The limits are reset before each change so that only one cap is in force at a time.
  limits = TraceLimits{};
  limits.max_block_lines = 3;
  // The stream block has 7 lines and 3 are shown, which leaves 4.
  EXPECT_TRUE(has(t.page(limits), "4 further lines of this block not shown"));
  limits = TraceLimits{};
  limits.max_objects = 1;  // FEED kept with all its slots, T1 counted
  const std::string capped = t.page(limits);
  EXPECT_TRUE(has(capped, "The slots of 1 further objects are not shown")) << capped;
  // unit is the last slot of FEED, so finding it shows that the cap counts objects and not slots.
  EXPECT_TRUE(has(capped, "data-slot=\"unit\""));
}

TEST(TracePage, BadRecordsAndAMissingReportAreReported) {
  Trace bad("\n{\"kind\":\"search\"\n");
  std::string error;
  EXPECT_FALSE(make_trace_page(bad.jsonl, bad.dir.file("t.html"), TraceLimits{}, error));
  EXPECT_TRUE(has(error, "line 2 of the trace is not a JSON object")) << error;
  EXPECT_FALSE(
      make_trace_page(bad.dir.file("none.jsonl"), bad.dir.file("t.html"), TraceLimits{}, error));
  Trace t;
  // The trace already holds the report's path, which now leads nowhere. The page must still be
  // made, since page() expects success, with a note about the report.
  std::filesystem::remove(t.report);
  EXPECT_TRUE(has(t.page(), "The report could not be read"));
}

TEST(TracePage, OpensInABrowserWhereEverySlotLinksToAHighlightedSpan) {
  Trace t;
  // Called for the t.html it writes; the returned text is not needed.
  t.page();
  testing::PageCheck check =
      testing::check_page(t.dir.file("t.html"), t.dir.path().string(), t.dir.file("t.png"));
  if (!check.browser_ran) GTEST_SKIP() << check.why_not;
  EXPECT_TRUE(check.problems.empty()) << ::testing::PrintToString(check.problems);
  // Four slots of FEED and one of T1. Their links are 1 for label, 1 for TEMPERATURE, 2 for
  // components, 0 for unit and 1 for value, 5 in all.
  EXPECT_EQ(check.slots, 5);
  EXPECT_EQ(check.links, 5);
  EXPECT_EQ(check.unlinked, std::vector<std::string>{"FEED/unit"});
  EXPECT_EQ(check.shaded, 1);
  EXPECT_TRUE(check.screenshot);
}

struct Why {
  int code;
  std::string out, err;
};

// The trace is named "t" although the file is t.jsonl, so these tests also cover a trace name
// without its extension. No output file is created here.
Why why(const Trace& t, const std::vector<std::string>& args) {
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files();
  std::ostringstream out, err;
  std::vector<std::string> all = args;
  all.push_back("--trace");
  all.push_back(t.dir.file("t"));
  int code = why_command(*files, all, out, err);
  return {code, out.str(), err.str()};
}

TEST(TraceWhy, PrintsTheLinesAndSpansOfEachPieceAndTheItemBehindIt) {
  Trace t;
  // The command must succeed from the trace alone; a missing output file only adds a note.
  Why w = why(t, {t.dir.file("absent-output"), "FEED", "components"});
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_TRUE(has(w.out, "written by search 1 stream_search (\"all\"), pass 1, type code x"))
      << w.out;
  EXPECT_TRUE(has(w.out,
                  "#COMP from item stream_composition, line 4, columns 6-11: \"ETHANE\"\n"
                  "      4 |      ETHANE   0.0850\n"
                  "        |      ^^^^^^\n"))
      << w.out;
  EXPECT_TRUE(has(w.out, "line 6, columns 6-12: \"PROPANE\""));
  EXPECT_TRUE(has(w.out, "absent-output.kvo does not exist"));  // the output file is not there
  Why label = why(t, {"out", "FEED", "label"});
  // Capture 1 has item 0, and no item record has that number, so the line is described as lying
  // outside the items. Pieces are printed in the order of composition, the fixed text first.
  EXPECT_TRUE(has(label.out,
                  "fixed text \"Stream \"\n  #STREAM from a line outside the items (a start or "
                  "header line), line 1"))
      << label.out;
}

TEST(TraceWhy, AnUnknownSlotOrMissingTraceFails) {
  Trace t;
  Why w = why(t, {"out", "FEED", "nothing"});
  EXPECT_EQ(w.code, 1);
  EXPECT_TRUE(has(w.err, "holds no write of slot \"nothing\" of object \"FEED\"")) << w.err;
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files();
  std::ostringstream out, err;
  // An incomplete command line gives 2, while a slot or trace that can't be found gives 1.
  EXPECT_EQ(why_command(*files, {"out", "FEED"}, out, err), 2);
  EXPECT_EQ(why_command(*files, {"out", "FEED", "x", "--trace", t.dir.file("none")}, out, err), 1);
}

}  // namespace
}  // namespace kivra
