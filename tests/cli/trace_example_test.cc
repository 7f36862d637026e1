// The trace of the bundled example's load through the command line: its
// records, its page in a browser, and `kivra why` over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/browser_fixture.h"
#include "cli/cli_fixture.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using nlohmann::json;

// Runs the kivra binary over two bundled examples and checks the JSON-lines trace it writes
// against the report text. ExampleTrace imports and loads the flowsheet example once for the whole
// suite; its tests filter the parsed records by kind, and sources follows a slot's capture ids
// back to report spans. The corvid test stands apart, with its own scratch directory and load.
// Line and column numbers in the records count from 1, so they are lowered by one before they
// index the vector that lines_of returns. A newline at the end of a text gives no extra empty line
// there.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The example loaded once with --trace; shared by the tests of this file.
class ExampleTrace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    const std::string examples = std::string(KIVRA_SOURCE_DIR) + "/examples";
    report_ = lines_of(testing::read_file(examples + "/flowsheet.rpt"));
    // The load command below names no report, where the corvid test passes --report; this copy
    // puts the report in the scratch directory under its own file name.
    dir_->write("flowsheet.rpt", testing::read_file(examples + "/flowsheet.rpt"));
    // run_kivra supplies the binary for the first command only, so the load after && has to spell
    // out its own path. The load runs only if the import succeeds.
    load_ = testing::run_kivra(
        *dir_, "import " + testing::shell_quote(examples + "/flowsheet-spec.json") + " spec && " +
                   testing::shell_quote(testing::kivra_binary()) + " load spec --trace trace");
    records_ = new std::vector<json>;
    // json::parse throws on a malformed line, so a damaged trace fails the set-up instead of
    // losing records quietly.
    for (const std::string& line : lines_of(testing::read_file(dir_->file("trace.jsonl"))))
      records_->push_back(json::parse(line));
  }
  static void TearDownTestSuite() {
    delete records_;
    delete dir_;
  }

  // Copies the records of one kind, in trace order. A kind that never occurs gives an empty
  // vector, and a loop over that checks nothing, so tests need a size check or an exact comparison
  // beside such a loop.
  static std::vector<json> of(std::string_view kind) {
    std::vector<json> out;
    for (const json& r : *records_)
      if (r["kind"] == kind) out.push_back(r);
    return out;
  }
  // Returns the first write of the slot in trace order. A miss is reported with ADD_FAILURE
  // because the fatal assertions return void and can't be used in a function that returns a value.
  static json slot(std::string_view object, std::string_view name) {
    for (const json& r : of("slot"))
      if (r["object"] == object && r["slot"] == name) return r;
    ADD_FAILURE() << "no slot " << name << " of " << object;
    return json::object();
  }
  static json capture(int64_t id) {
    for (const json& r : of("capture"))
      if (r["id"] == id) return r;
    ADD_FAILURE() << "no capture " << id;
    return json::object();
  }
  // "line first-last text" of each capture of a slot.
  static std::vector<std::string> sources(const json& s) {
    std::vector<std::string> out;
    for (const json& id : s["captures"]) {
      json c = capture(id.get<int64_t>());
      out.push_back(std::to_string(c["line"].get<int>()) + " " +
                    std::to_string(c["first"].get<int>()) + "-" +
                    std::to_string(c["last"].get<int>()) + " " + c["text"].get<std::string>());
    }
    return out;
  }

  static testing::TempDir* dir_;
  static testing::CommandResult load_;
  static std::vector<std::string> report_;
  static std::vector<json>* records_;
};

testing::TempDir* ExampleTrace::dir_ = nullptr;
testing::CommandResult ExampleTrace::load_;
std::vector<std::string> ExampleTrace::report_;
std::vector<json>* ExampleTrace::records_ = nullptr;

TEST_F(ExampleTrace, EveryCaptureNamesTheColumnsOfItsTextOnItsLine) {
  ASSERT_EQ(load_.exit_code, 0) << load_.err;
  EXPECT_NE(load_.err.find("trace in trace.jsonl, its page in trace.html"), std::string::npos);
  const std::vector<json> captures = of("capture");
  // Keeps the loop below from passing on a trace with few or no captures.
  ASSERT_GT(captures.size(), 100u);
  for (const json& c : captures) {
    const size_t line = c["line"], first = c["first"], last = c["last"];
    // These bounds are fatal because the next step indexes with line - 1, and a line of 0 would
    // wrap to a huge unsigned index.
    ASSERT_GE(line, 1u);
    ASSERT_LE(line, report_.size());
    // Both columns are inclusive: first 6 and last 11 give substr(5, 6), the six letters of
    // ETHANE.
    EXPECT_EQ(report_[line - 1].substr(first - 1, last - first + 1), c["text"].get<std::string>())
        << c.dump();
  }
  // The first record carries the report's line count and the last has the kind "end", so a trace
  // cut short fails here.
  EXPECT_EQ(records_->front()["lines"], report_.size());
  EXPECT_EQ(records_->back()["kind"], "end");
}

TEST_F(ExampleTrace, AScrollListOverAPageBreakSkipsThePageHeader) {
  // S3's composition: two lines before the page break (line 53 and its
  // header lines 54 and 55), two after it.
  json components = slot("S3", "components");
  EXPECT_EQ(components["value"], "ETHANE\nPROPANE\nN-BUTANE\nN-PENTANE");
  EXPECT_EQ(sources(components),
            (std::vector<std::string>{"51 6-11 ETHANE", "52 6-12 PROPANE", "56 6-13 N-BUTANE",
                                      "57 6-14 N-PENTANE"}));
  // The fractions come from the same four lines as the names, so entry n of one list belongs to
  // entry n of the other.
  EXPECT_EQ(sources(slot("S3", "mole fractions")),
            (std::vector<std::string>{"51 33-38 0.0850", "52 33-38 0.5210", "56 33-38 0.3120",
                                      "57 33-38 0.0820"}));
  // Each record of this search and pass overwrites the flag, so the last one decides; with no such
  // record it stays false and the test fails.
  bool block = false;
  for (const json& b : of("block"))
    if (b["search"] == 2 && b["pass"] == 3) block = b["first"] == 43 && b["last"] == 58;
  EXPECT_TRUE(block) << "the block of S3 is lines 43 to 58";
  std::set<int> scrolled;
  for (const json& m : of("match"))
    if (m["search"] == 2 && m["pass"] == 3 && m["pattern"] == "scroll pattern")
      scrolled.insert(m["line"].get<int>());
  EXPECT_EQ(scrolled, (std::set<int>{51, 52, 56, 57}));
}

TEST_F(ExampleTrace, ConcatenatedSlotsNameEachPieceAndItsCapture) {
  json description = slot("S3", "description");
  EXPECT_EQ(description["value"], "Stream S3: HEATED FEED");
  ASSERT_EQ(description["pieces"].size(), 4u);
  // The whole piece is compared, so a fixed text must carry no key besides its text, such as a
  // capture list.
  EXPECT_EQ(description["pieces"][0], json::parse(R"({"text":"Stream "})"));
  EXPECT_EQ(description["pieces"][1]["variable"], "#STREAM");
  EXPECT_EQ(description["pieces"][2], json::parse(R"({"text":": "})"));
  EXPECT_EQ(description["pieces"][3]["variable"], "#DESC");
  EXPECT_EQ(sources(description),
            (std::vector<std::string>{"43 10-11 S3", "43 36-46 HEATED FEED"}));
  // A number's capture keeps the report's text; the slot holds the normalised value.
  json pressure = slot("S2", "pressure");
  EXPECT_EQ(pressure["value"], "1800.00");
  // The span is eight columns wide, comma included, while the slot value has seven characters.
  EXPECT_EQ(sources(pressure), std::vector<std::string>{"32 35-42 1,800.00"});
  // A header value read above the block, on the page the block begins on.
  EXPECT_EQ(sources(slot("VAP", "report page")), std::vector<std::string>{"53 82-82 2"});
  EXPECT_EQ(sources(slot("Case BASE-01", "object name")),
            std::vector<std::string>{"3 42-48 BASE-01"});
}

TEST_F(ExampleTrace, AnEquipmentSearchTracesItsItemsAndTheirLines) {
  // Keyed by item name, so a later find of the same item would replace the line of an earlier one.
  // Comparing the whole map also fails if search 3 finds an item not listed here.
  std::map<std::string, int> found;
  for (const json& i : of("item"))
    if (i["search"] == 3 && i["outcome"] == "found") found[i["name"]] = i["line"];
  EXPECT_EQ(found, (std::map<std::string, int>{{"eq_inlet", 95},
                                               {"eq_outlet", 96},
                                               {"pump_rise", 97},
                                               {"pump_efficiency", 98},
                                               {"pump_power", 99}}));
  EXPECT_EQ(sources(slot("P-101", "INLET STREAM")), std::vector<std::string>{"95 25-28 FEED"});
  EXPECT_EQ(sources(slot("P-101", "label")), std::vector<std::string>{"94 13-17 P-101"});
  EXPECT_EQ(sources(slot("V-101", "LIQUID STREAM")), std::vector<std::string>{"111 25-27 LIQ"});
}

TEST_F(ExampleTrace, WhyPrintsTheLinesAndSpansOfASlot) {
  testing::CommandResult why =
      testing::run_kivra(*dir_, "why flowsheet-out S3 components --trace trace.jsonl");
  EXPECT_EQ(why.exit_code, 0) << why.err;
  // The newlines inside the value are expected as a backslash and an n, which keeps the value on
  // one output line.
  EXPECT_NE(
      why.out.find("S3 / components in flowsheet-out: \"ETHANE\\nPROPANE\\nN-BUTANE\\nN-PENTANE\""),
      std::string::npos)
      << why.out;
  EXPECT_NE(why.out.find("written by search 2 stream_search (\"all\"), pass 3"), std::string::npos);
  // One blank follows the bar, then the report line as it stands. N-BUTANE starts in column 6, so
  // five more blanks precede it, and eight carets cover columns 6 to 13.
  EXPECT_NE(why.out.find("#COMP from item stream_composition, line 56, columns 6-13: \"N-BUTANE\"\n"
                         "      56 |      N-BUTANE                   0.3120\n"
                         "         |      ^^^^^^^^\n"),
            std::string::npos)
      << why.out;
}

TEST_F(ExampleTrace, ThePageOpensInABrowserAndEverySlotLinksToItsSpans) {
  // The screenshot goes to the build directory, outside the scratch directory that the suite tears
  // down.
  testing::PageCheck check =
      testing::check_page(dir_->file("trace.html"), dir_->path().string(),
                          std::string(KIVRA_BINARY_DIR) + "/trace-example.png");
  if (!check.browser_ran) GTEST_SKIP() << check.why_not;
  EXPECT_TRUE(check.problems.empty()) << ::testing::PrintToString(check.problems);
  // The slots without a span are exactly those the trace has no capture for:
  // fixed texts such as "ITEM MODEL".
  std::vector<std::string> without;
  // Counts a capture once for each slot that uses it, while the span count further down takes each
  // capture once. The two totals may therefore differ.
  size_t links = 0;
  for (const json& s : of("slot")) {
    if (s["captures"].empty()) {
      without.push_back(s["object"].get<std::string>() + "/" + s["slot"].get<std::string>());
    }
    links += s["captures"].size();
  }
  EXPECT_EQ(check.slots, static_cast<int>(of("slot").size()));
  EXPECT_EQ(check.links, static_cast<int>(links));
  // Both lists are sorted so that the page may order its slots differently from the trace.
  std::sort(without.begin(), without.end());
  std::sort(check.unlinked.begin(), check.unlinked.end());
  EXPECT_EQ(check.unlinked, without);
  EXPECT_EQ(check.spans, static_cast<int>(of("capture").size()));
  EXPECT_GT(check.shaded, 0);  // the page header inside S3's block, lines the case search skips
  EXPECT_TRUE(check.screenshot);
}

}  // namespace
}  // namespace kivra

namespace kivra {
namespace {

// The corvid example: a stream table whose columns are the streams.
TEST(ExampleTableTrace, CellsAndTheirCapturesLieUnderTheirColumns) {
  testing::TempDir dir;
  const std::string examples = std::string(KIVRA_SOURCE_DIR) + "/examples";
  dir.write("corvid.rpt", testing::read_file(examples + "/corvid.rpt"));
  testing::CommandResult r = testing::run_kivra(
      dir, "import " + testing::shell_quote(examples + "/corvid-spec.json") + " spec && " +
               testing::shell_quote(testing::kivra_binary()) +
               " load spec --report corvid.rpt --output out --trace trace --quiet");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<json> columns, cells, captures, slots;
  // One pass sorts the records by kind, keeping only the slot records for the temperature of FEED.
  for (const std::string& line : lines_of(testing::read_file(dir.file("trace.jsonl")))) {
    json j = json::parse(line);
    if (j["kind"] == "columns") columns.push_back(j);
    if (j["kind"] == "cell") cells.push_back(j);
    if (j["kind"] == "capture") captures.push_back(j);
    if (j["kind"] == "slot" && j["object"] == "FEED" && j["slot"] == "temperature")
      slots.push_back(j);
  }
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0]["line"], 47);
  // Column entries are indexed from 0, so FEED is entry 1, and cell records use the same index.
  // The character positions 22 to 31 count from 1.
  EXPECT_EQ(columns[0]["columns"][1], json::parse(R"({"label":"FEED","first":22,"last":31})"));
  // FEED's temperature: the cell under FEED on the TEMPERATURE row.
  ASSERT_EQ(slots.size(), 1u);
  ASSERT_EQ(slots[0]["captures"].size(), 1u);
  // Stays null if no capture has the slot's id, and the comparisons below then fail.
  json capture;
  for (const json& c : captures)
    if (c["id"] == slots[0]["captures"][0]) capture = c;
  EXPECT_EQ(capture["line"], 50);
  EXPECT_EQ(capture["first"], 22);
  EXPECT_EQ(capture["last"], 28);
  EXPECT_EQ(capture["text"], "25.0000");
  bool cell = false;
  // Accumulates with or, so one fitting cell anywhere in the trace is enough.
  for (const json& c : cells)
    cell = cell || (c["line"] == 50 && c["column"] == 1 && c["first"] == 22);
  EXPECT_TRUE(cell) << "the cell of FEED on line 50";
  const std::vector<std::string> report = lines_of(testing::read_file(dir.file("corvid.rpt")));
  for (const json& c : captures) {
    const size_t line = c["line"], first = c["first"], last = c["last"];
    EXPECT_EQ(report[line - 1].substr(first - 1, last - first + 1), c["text"].get<std::string>())
        << c.dump();
  }
}

}  // namespace
}  // namespace kivra
