// The readers whose outlets are negative stream numbers: the "chemcad"
// flowsheet summary and the "wingems" block table.
#include <map>
#include <string>
#include <vector>

#include "connectivity/connectivity_fixture.h"
#include "connectivity/readers.h"

namespace kivra::testing {
namespace {

using StreamNumbersTest = ConnectivityTest;

// The "Equipment" heading is indented by 2: the mark column is 26.
const Names kSummaryHeading = {
    "1 CHEMCAD 6.1.4                                        Page 2",
    "",
    "                     FLOWSHEET SUMMARY",
    "",
    "  Equipment   Label             Stream Numbers",
    "  ---------   -----             --------------",
};

// A unit line: number, type and label, the mark column left blank, streams.
std::string unit(const std::string& number, const std::string& type, const std::string& label,
                 const std::string& streams) {
  // A label has room for 13 characters, columns 13 to 25, before the mark column at 26, and the
  // streams start right behind the mark at 27. A longer label would fill the mark, so the case
  // that tests this builds its line with columns directly.
  return columns({{2, number}, {7, type}, {13, label}, {27, streams}});
}

// The slots are listed in the order expected in the output. The streams of a side form one text
// with a newline between them and no minus signs: "1 2 -3 -4" on a unit line becomes in "1\n2" and
// out "3\n4".
SlotTexts unit_slots(const std::string& name, const std::string& number, const std::string& type,
                     const std::string& label, const std::string& in, const std::string& out) {
  return {{"object name", name},     {"EQUIPMENT NUMBER", number}, {"ITEM MODEL", type},
          {"EQUIPMENT NAME", label}, {"INLET STREAM", in},         {"EXIT STREAM", out}};
}

// The counts are texts placed behind EXIT STREAM. The cases below expect them for the types HTXR,
// htxr and Fire and leave them out for PUMP, MIXR and FLAS.
SlotTexts counted(SlotTexts slots, const std::string& inlets, const std::string& outlets) {
  slots.push_back({"NUMBER OF INLETS", inlets});
  slots.push_back({"NUMBER OF OUTLETS", outlets});
  return slots;
}

// The cut label shows how the columns work: MIXER-NUMBER-ONE starts at 13, so its first 13
// characters end at 25, the O at 26 falls on the mark and is lost, and NE at 27 becomes the first
// inlet, ahead of the 1 at 30.
TEST_F(StreamNumbersTest, FlowsheetSummaryUnitLines) {
  const std::string htxr = unit("3", "HTXR", "E-1", "1 2 -3 -4");
  // A case holds its description, the lines under the heading, the expected items, the stream
  // list, the equipment list and the line that is next to be read afterwards. In the first case
  // the blank line ends the reading and is consumed, which leaves the pump line; "<end>" means
  // that no line is left.
  const ReaderCase cases[] = {
      {"a heat exchanger counts its streams",
       {htxr, "", unit("4", "PUMP", "P-1", "4 -5")},
       {{"3-EQUIP", counted(unit_slots("3-EQUIP", "3", "HTXR", "E-1", "1\n2", "3\n4"), "2", "2")}},
       {"1", "2", "3", "4"},
       {"3"},
       unit("4", "PUMP", "P-1", "4 -5")},
      {"the type is compared without letter case; other types count nothing",
       {unit("3", "htxr", "E-1", "1 -2"), unit("5", "Fire", "H-1", "2 7 -8"),
        unit("6", "PUMP", "P-1", "8 -9 -10")},
       {{"3-EQUIP", counted(unit_slots("3-EQUIP", "3", "htxr", "E-1", "1", "2"), "1", "1")},
        {"5-EQUIP", counted(unit_slots("5-EQUIP", "5", "Fire", "H-1", "2\n7", "8"), "2", "1")},
        {"6-EQUIP", unit_slots("6-EQUIP", "6", "PUMP", "P-1", "8", "9\n10")}},
       {"1", "2", "7", "8", "9", "10"},
       {"3", "5", "6"},
       "<end>"},
      {"a unit line without a minus sign ends the reading",
       {unit("3", "MIXR", "M-1", "1 2 3"), htxr},
       {},
       {},
       {},
       htxr},
      {"a label reaching the mark column is cut there; the rest goes to the inlets",
       {columns({{2, "3"}, {7, "MIXR"}, {13, "MIXER-NUMBER-ONE"}, {30, "1 -2"}})},
       {{"3-EQUIP", unit_slots("3-EQUIP", "3", "MIXR", "MIXER-NUMBER-", "NE\n1", "2")}},
       {"NE", "1", "2"},
       {"3"},
       "<end>"},
      {"a line with text before Stream Connections ends the reading unread",
       {columns({{2, "9"}, {7, "MIXR"}, {13, "Stream Connections"}, {32, "1 -2"}}), htxr},
       {},
       {},
       {},
       htxr},
      {"an empty label",
       {unit("7", "FLAS", "", "1 -2 -3")},
       {{"7-EQUIP", unit_slots("7-EQUIP", "7", "FLAS", "", "1", "2\n3")}},
       {"1", "2", "3"},
       {"7"},
       "<end>"},
  };
  // The cases reuse unit 3 and stream 1 but expect just their own results, so run_case has to
  // begin each one with an empty output.
  for (const ReaderCase& c : cases) run_case(read_flowsheet_summary, kSummaryHeading, c);
}

TEST_F(StreamNumbersTest, FlowsheetSummaryHeadings) {
  const std::string mixer = unit("1", "MIXR", "M-1", "1 -2");
  const Names equipment_first = {"  FLOWSHEET SUMMARY", "  Equipment", mixer, mixer, "<x>"};
  // Unit 1 stands where the dashes normally are. Neither its item nor its streams 1 and 2 are
  // expected, which shows that the line is skipped by position and not by its content.
  const ReaderCase dropped = {"the line under the heading is passed over, whatever it holds",
                              {unit("2", "PUMP", "P-1", "3 -4")},
                              {{"2-EQUIP", unit_slots("2-EQUIP", "2", "PUMP", "P-1", "3", "4")}},
                              {"3", "4"},
                              {"2"},
                              "<end>"};
  run_case(read_flowsheet_summary,
           {"  FLOWSHEET SUMMARY", "  Equipment", unit("1", "MIXR", "M-1", "1 -2")}, dropped);
  const ReaderCase none = {"no heading, nothing read", {}, {}, {}, {}, "<end>"};
  // Without the title the search runs through the whole report, so even the valid unit lines are
  // consumed and none is left.
  run_case(read_flowsheet_summary, {"  Equipment", mixer, mixer}, none);
  const ReaderCase no_equipment = {"no Equipment line, nothing read", {}, {}, {}, {}, "<end>"};
  // Two unit lines are needed here: if the title alone started the reading, the first could be
  // lost as the line under the heading, and the second would still turn up as an item.
  run_case(read_flowsheet_summary, {"FLOWSHEET SUMMARY", mixer, mixer}, no_equipment);
}

const Names kBlockHeading = {
    "  Block connections",
    "",
    "  Number  Block       Streams in and out",
    "  ------  ----------  ------------------",
};

// These three slots are expected for every block, even one without streams such as 9-CONTROL. The
// object name joins number and type, and the same name goes into the equipment list, unlike the
// bare numbers of the flowsheet summary.
SlotTexts block(const std::string& name, const std::string& number, const std::string& type) {
  return {{"object name", name}, {"EQUIPMENT NUMBER", number}, {"ITEM MODEL", type}};
}
// Nested calls read from the inside out: the inner call adds EXIT STREAM first and the outer one
// INLET STREAM behind it, which is the slot order expected of this reader.
SlotTexts with(SlotTexts slots, const std::string& slot, const std::string& text) {
  slots.push_back({slot, text});
  return slots;
}

TEST_F(StreamNumbersTest, BlockStreamListSplitsInletsFromOutlets) {
  // A stream enters the list once, at its first appearance. In the first case unit 1 gives 3, 1,
  // 2; unit 2 then adds 4 and 5, while its inlet 3 is already there. The later cases separate the
  // fields by single blanks, so this table does not depend on fixed columns.
  const ReaderCase cases[] = {
      {"inlets, then outlets as negative numbers",
       {"     1  MIXER       1 2 -3", "     2  SPLIT       3 -4 -5", "  Summary of streams"},
       {{"1-MIXER",
         with(with(block("1-MIXER", "1", "MIXER"), "EXIT STREAM", "3"), "INLET STREAM", "1\n2")},
        {"2-SPLIT",
         with(with(block("2-SPLIT", "2", "SPLIT"), "EXIT STREAM", "4\n5"), "INLET STREAM", "3")}},
       // The outlets are split off first: each unit lists them before its inlets.
       {"3", "1", "2", "4", "5"},
       {"1-MIXER", "2-SPLIT"},
       "<end>"},
      {"outlets only, inlets only, no streams",
       {"  7 SOURCE -1 -2", "  8 SINK 2", "  9 CONTROL", "<x>"},
       {{"7-SOURCE", with(block("7-SOURCE", "7", "SOURCE"), "EXIT STREAM", "1\n2")},
        {"8-SINK", with(block("8-SINK", "8", "SINK"), "INLET STREAM", "2")},
        {"9-CONTROL", block("9-CONTROL", "9", "CONTROL")}},
       {"1", "2"},
       {"7-SOURCE", "8-SINK", "9-CONTROL"},
       "<end>"},
      {"a line beginning with a letter ends the reading, and is consumed",
       {"  1 MIXER 1 -2", "  Total 3 -4", "  2 PUMP 2 -3"},
       {{"1-MIXER",
         with(with(block("1-MIXER", "1", "MIXER"), "EXIT STREAM", "2"), "INLET STREAM", "1")}},
       {"2", "1"},
       {"1-MIXER"},
       "  2 PUMP 2 -3"},
      {"the first line that is no block line ends the reading",
       {"  1 MIXER 1 -2", "", "  2 PUMP 2 -3"},
       {{"1-MIXER",
         with(with(block("1-MIXER", "1", "MIXER"), "EXIT STREAM", "2"), "INLET STREAM", "1")}},
       {"2", "1"},
       {"1-MIXER"},
       "  2 PUMP 2 -3"},
  };
  for (const ReaderCase& c : cases) run_case(read_block_stream_list, kBlockHeading, c);
  const ReaderCase none = {"no dash line, nothing read", {}, {}, {}, {}, "<end>"};
  run_case(read_block_stream_list, {"  Number  Block  Streams in and out", "  1 MIXER 1 -2"}, none);
}

TEST_F(StreamNumbersTest, BlockTableEndsAfter200Lines) {
  // The 203 block lines go past the limit by three, so it is the limit and not the end of the
  // report that stops the reader.
  Names lines = kBlockHeading;
  for (int i = 1; i <= 203; ++i)
    lines.push_back("  " + std::to_string(i) + " MIXER " + std::to_string(i) + " -" +
                    std::to_string(i + 1));
  report(lines);
  ReportLines report_lines(t_.run);
  read_block_stream_list(report_lines, files());
  Names equipment = output_members("_equipment_");
  // An assertion that stops the test is needed here, because back() on an empty list is undefined.
  ASSERT_EQ(equipment.size(), 200u);
  EXPECT_EQ(equipment.back(), "200-MIXER");
  EXPECT_EQ(next_line(), "  201 MIXER 201 -202");
}

}  // namespace
}  // namespace kivra::testing
