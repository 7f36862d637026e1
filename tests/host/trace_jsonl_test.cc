/*
 * Checks that byte offsets in a report become line numbers and columns, and that the events of a
 * load become a trace with one JSON record per line. Writer tests other than the last go through
 * trace(), which writes the sample report, runs the test's lambda between begin_load and end_load,
 * closes the writer and parses the file into Traced. The tests then pick records by kind. Offsets
 * and columns go into the writer counted from zero, while lines and columns in the records count
 * from one. The last test drives the writer itself, because it looks at the file while the writer
 * is still open.
 */
#include "host/trace_jsonl.h"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "support/fakes.h"

namespace kivra {
namespace {

using nlohmann::json;

TEST(LineNumbers, OffsetsBecomeLinesAndColumns) {
  // Lines: 1 "ab\r\n" (0-3), 2 "" (4), 3 "cdef\n" (5-9), 4 "g" (10), no newline at the end.
  LineNumbers index;
  index.build_from_text("ab\r\n\ncdef\ng");
  struct Case {
    int64_t offset;
    size_t line, column;
  } cases[] = {
      {0, 1, 0}, {1, 1, 1}, {3, 1, 3},  {4, 2, 0},
      {5, 3, 0}, {7, 3, 2}, {10, 4, 0}, {11, 4, 1},  // past the end: the last line
  };
  EXPECT_EQ(index.line_count(), 4u);
  for (const Case& c : cases) {
    // No case expects 99, so a lookup that leaves the column unset fails the comparison.
    size_t column = 99;
    EXPECT_EQ(index.line_of(c.offset, &column), c.line) << c.offset;
    EXPECT_EQ(column, c.column) << c.offset;
  }
  // Lookups backwards after forward ones are answered as well.
  size_t column = 0;
  EXPECT_EQ(index.line_of(10, &column), 4u);
  EXPECT_EQ(index.line_of(1, &column), 1u);
  EXPECT_EQ(index.start_of(3), 5);
  // One past the last line gives the text's size, 11, so a line's end can be taken from the start
  // of the next.
  EXPECT_EQ(index.start_of(5), 11);
}

TEST(LineNumbers, AFileEndingInANewlineHasNoEmptyLastLine) {
  testing::TempDir dir;
  LineNumbers index;
  ASSERT_TRUE(index.build(dir.write("r", "one\ntwo\n")));
  EXPECT_EQ(index.line_count(), 2u);
  EXPECT_FALSE(index.build(dir.file("missing")));
}

// The report the writer tests trace: a stream block whose list runs over a
// page break.
constexpr std::string_view kReport =
    " STREAM: FEED  DESCRIPTION: RAW\n"  // line 1, offset 0
    "   TEMPERATURE   C   25.00\n"       // line 2, offset 32
    "   COMPONENTS\n"                    // line 3, offset 59
    "     ETHANE   0.0850\n"             // line 4, offset 73
    "\f PAGE 2\n"                        // line 5, offset 94
    "     PROPANE  0.5210\n"             // line 6, offset 103
    "   END OF STREAM\n";                // line 7, offset 124

// Holds the folder along with the parsed records, so a test can still read the raw trace or
// compare the report's path after trace() has returned.
struct Traced {
  testing::TempDir dir;
  std::vector<json> records;
  // Records of `kind`, in order.
  std::vector<json> of(std::string_view kind) const {
    std::vector<json> out;
    for (const json& r : records)
      if (r["kind"] == kind) out.push_back(r);
    return out;
  }
};

// Returns void because the ASSERT macros leave the function with a plain return. The writer is
// closed before the file is read, since the trace is at its path only after close().
template <class Events>
void trace(Traced& t, Events&& events) {
  const std::string report = t.dir.write("report.rpt", kReport);
  JsonlTraceWriter w;
  ASSERT_TRUE(w.open(t.dir.file("t.jsonl")));
  w.begin_load(report);
  events(w);
  w.end_load();
  ASSERT_TRUE(w.close());
  std::istringstream in(testing::read_file(t.dir.file("t.jsonl")));
  for (std::string line; std::getline(in, line);) t.records.push_back(json::parse(line));
}

TraceCapture capture(std::string_view variable, int64_t line, size_t first, size_t last,
                     std::string_view text, char code = 'c') {
  return TraceCapture{variable, line, first, last, text, text, code};
}

TEST(JsonlTraceWriter, CapturesCarryLinesAndColumnsFromOne) {
  Traced t;
  trace(t, [](JsonlTraceWriter& w) {
    w.begin_search("stream_search", "all");
    w.begin_pass();
    w.bound(TraceBound::kStart, "start pattern1", 0);
    w.captured(capture("#STREAM", 0, 9, 12, "FEED"));
    w.begin_item("stream_temperature");
    w.matched("search pattern", 32);
    w.captured(TraceCapture{"#TEMP", 32, 21, 25, "25.00", "25.00", 'c'});
    w.end_item(TraceItemOutcome::kFound);
    w.begin_item("stream_pressure");
    w.end_item(TraceItemOutcome::kNotFound);
    w.bound(TraceBound::kStop, "stop pattern1", 124);
  });
  ASSERT_EQ(t.records.front()["kind"], "load");
  EXPECT_EQ(t.records.front()["lines"], 7);
  EXPECT_EQ(t.records.front()["report"], (t.dir.path() / "report.rpt").string());
  std::vector<json> caps = t.of("capture");
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(caps[0]["line"], 1);
  EXPECT_EQ(caps[0]["first"], 10);
  EXPECT_EQ(caps[0]["last"], 13);
  EXPECT_EQ(caps[0]["item"], 0);  // before any item: a start or header line
  EXPECT_EQ(caps[1]["line"], 2);
  EXPECT_EQ(caps[1]["first"], 22);
  EXPECT_EQ(caps[1]["last"], 26);
  EXPECT_EQ(caps[1]["item"], 1);
  std::vector<json> items = t.of("item");
  ASSERT_EQ(items.size(), 2u);
  // The line comes from matched() at offset 32. The second item ended without a match, so its line
  // is null rather than a number.
  EXPECT_EQ(items[0]["line"], 2);
  EXPECT_EQ(items[0]["outcome"], "found");
  EXPECT_TRUE(items[1]["line"].is_null());
  EXPECT_EQ(items[1]["outcome"], "not found");
  std::vector<json> blocks = t.of("block");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]["first"], 1);
  EXPECT_EQ(blocks[0]["last"], 7);
  EXPECT_EQ(t.records.back()["kind"], "end");
  EXPECT_EQ(t.records.back()["captures"], 2);
}

// Captures are numbered from 1 in the order they arrive, and a slot lists the numbers its
// variables hold at that moment. With code 'x' a variable gathers captures, so #COMP holds 2 and
// 3; with 'c' a later one takes the place of the earlier, so #TEMP holds just 5.
TEST(JsonlTraceWriter, SlotsNameTheCapturesTheirVariablesHold) {
  Traced t;
  trace(t, [](JsonlTraceWriter& w) {
    w.begin_search("stream_search", "all");
    w.begin_pass();
    w.bound(TraceBound::kStart, "start pattern1", 0);
    w.captured(capture("#STREAM", 0, 9, 12, "FEED"));          // 1
    w.captured(capture("#COMP", 73, 5, 10, "ETHANE", 'x'));    // 2
    w.captured(capture("#COMP", 103, 5, 11, "PROPANE", 'x'));  // 3: over the page break
    w.captured(capture("#TEMP", 32, 21, 25, "25.00"));         // 4
    w.captured(capture("#TEMP", 32, 21, 25, "25.00"));         // 5 replaces 4
    w.reset("#GONE");
    // A piece is either fixed text with an empty variable name or a variable with empty text.
    const TracePiece name[] = {{"", "Stream "}, {"#STREAM", ""}};
    w.slot_written(TraceSlot{"FEED", "label", 'c', "Stream FEED", name});
    const TracePiece list[] = {{"#COMP", ""}};
    w.slot_written(TraceSlot{"FEED", "components", 'x', "ETHANE\nPROPANE", list});
    const TracePiece temp[] = {{"#TEMP", ""}, {"#GONE", ""}};
    w.slot_written(TraceSlot{"FEED", "TEMPERATURE", 'f', "25.00", temp});
    w.variables_cleared();
    // The same #COMP piece gave 2 and 3 before the variables were cleared, and must now give an
    // empty list.
    w.slot_written(TraceSlot{"FEED", "after", 'c', "x", list});
  });
  std::vector<json> slots = t.of("slot");
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[0]["pieces"],
            json::parse(R"([{"text":"Stream "},{"variable":"#STREAM","captures":[1]}])"));
  EXPECT_EQ(slots[0]["captures"], json::parse("[1]"));
  EXPECT_EQ(slots[1]["captures"], json::parse("[2,3]"));
  EXPECT_EQ(slots[1]["code"], "x");
  EXPECT_EQ(slots[2]["captures"], json::parse("[5]"));
  EXPECT_EQ(slots[2]["pieces"][1], json::parse(R"({"variable":"#GONE","captures":[]})"));
  EXPECT_EQ(slots[3]["captures"], json::parse("[]"));
  std::vector<json> caps = t.of("capture");
  EXPECT_EQ(caps[2]["line"], 6);
  EXPECT_EQ(caps[2]["first"], 6);
  EXPECT_EQ(caps[2]["last"], 12);
}

TEST(JsonlTraceWriter, TableCellsPlaceTheirCapturesOnTheTableLine) {
  Traced t;
  trace(t, [](JsonlTraceWriter& w) {
    w.begin_search("table_search", "table");
    w.begin_pass();
    w.bound(TraceBound::kStart, "table start", 59);
    const std::string_view labels[] = {"NAME", "VALUE"};
    const int starts[] = {0, 12};
    const int ends[] = {11, 20};
    w.table_columns(TraceColumns{59, labels, starts, ends});
    w.table_cell(75, 14, 19, true);  // an offset inside line 4
    // Offset 999 lies outside the report on purpose: while a cell is open its own place counts.
    // Columns 0 to 5 are relative to the cell's start at 14, giving 15 to 20 counted from one.
    w.captured(capture("#X", 999, 0, 5, "0.0850"));
    // Ends the cell without adding a record, which is why one cell is expected below.
    w.table_cell(-1, 0, 0, false);
    w.captured(capture("#Y", 73, 5, 10, "ETHANE"));
  });
  std::vector<json> cols = t.of("columns");
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0]["line"], 3);
  EXPECT_EQ(cols[0]["columns"][1], json::parse(R"({"label":"VALUE","first":13,"last":21})"));
  std::vector<json> cells = t.of("cell");
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0]["line"], 4);
  EXPECT_EQ(cells[0]["first"], 15);
  EXPECT_EQ(cells[0]["column"], 1);
  std::vector<json> caps = t.of("capture");
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(caps[0]["line"], 4);
  EXPECT_EQ(caps[0]["first"], 15);
  EXPECT_EQ(caps[0]["last"], 20);
  EXPECT_EQ(caps[1]["line"], 4);  // after the table: on its own line again
  EXPECT_EQ(caps[1]["first"], 6);
}

TEST(JsonlTraceWriter, TextsAreEscapedByteForByte) {
  Traced t;
  trace(t, [](JsonlTraceWriter& w) {
    w.begin_search("s", "first");
    w.begin_pass();
    w.captured(capture("#T", 0, 0, 3, "a\"\\\xB0\x01"));
  });
  // Searches the raw file, because parsing would turn the escapes back into characters and hide
  // how they were written. The byte B0 is not valid UTF-8 by itself, so it has to appear as an
  // escape.
  const std::string text = testing::read_file(t.dir.file("t.jsonl"));
  EXPECT_NE(text.find(R"("text":"a\"\\\u00b0\u0001")"), std::string::npos) << text;
  // A pass that found no block has no block record.
  EXPECT_TRUE(t.of("block").empty());
}

}  // namespace
}  // namespace kivra

namespace kivra {
namespace {

TEST(JsonlTraceWriter, AnExistingTraceStaysUntilTheNewOneIsWhole) {
  testing::TempDir dir;
  const std::string path = dir.write("t.jsonl", "old\n");
  {
    JsonlTraceWriter w;
    ASSERT_TRUE(w.open(path));
    w.begin_search("s", "all");
    EXPECT_EQ(testing::read_file(path), "old\n");
  }  // destroyed without close: the load did not get to its end
  EXPECT_EQ(testing::read_file(path), "old\n");
  // A single entry means the unfinished trace left no file of its own beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  JsonlTraceWriter w;
  ASSERT_TRUE(w.open(path));
  w.begin_search("s", "all");
  ASSERT_TRUE(w.close());
  // The 17 characters are exactly the start of a search record, so nothing of the old content
  // comes before it.
  EXPECT_EQ(testing::read_file(path).substr(0, 17), "{\"kind\":\"search\",");
  EXPECT_FALSE(w.open(dir.file("no-such-folder/t.jsonl")));
}

}  // namespace
}  // namespace kivra
