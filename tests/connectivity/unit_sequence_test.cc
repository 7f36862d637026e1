// The "chemshare" unit calculation sequence: column positions, marks,
// continuation, recycle and page lines, and the items written.
#include <map>
#include <string>
#include <vector>

#include "connectivity/connectivity_fixture.h"
#include "connectivity/readers.h"

namespace kivra::testing {
namespace {

// Columns of the heading below: the unit column begins at 17 (C2), the
// outlet column at 42, so outlet texts are taken from 43 (C3).
constexpr size_t kUnitColumn = 17;
constexpr size_t kOutletColumn = 42;

// The dash groups fix the columns. The unit group covers 17 to 40, one blank follows at 41, and
// the outlet group starts at 42. The mark column, C2 minus 1, is 16.
Names heading() {
  return {
      "1          CHEMSHARE   PROCESS SIMULATION    PAGE   4",
      "",
      " +++++UNIT CALCULATION SEQUENCE ANALYSIS",
      " INLET STREAMS    UNIT TYPE / NO. / NAME  OUTLET STREAMS",
      columns({{1, std::string(14, '-')},
               {kUnitColumn, std::string(24, '-')},
               {kOutletColumn, std::string(15, '-')}}),
  };
}

// A line of the table: the inlet, unit and outlet column texts; the outlet
// text begins at C3 unless it begins with blanks.
std::string row(const std::string& in, const std::string& unit, const std::string& out) {
  // The inlet text may fill columns 1 to 15 without touching the mark at 16. Column 42 stays blank
  // unless the unit text reaches it; cases that need a character there call columns directly.
  return columns({{1, in}, {kUnitColumn, unit}, {kOutletColumn + 1, out}});
}

// The slots stand in the order expected in the output, with the inlets ahead of the model. ITEM
// TYPE repeats ITEM MODEL because these cases set up no code cross reference. Several streams are
// separated by newlines.
SlotTexts flash_3(const std::string& in, const std::string& out) {
  return {{"object name", "3-EQUIP"}, {"INLET STREAM", in},      {"ITEM MODEL", "FLASH"},
          {"ITEM TYPE", "FLASH"},     {"EQUIPMENT NUMBER", "3"}, {"EQUIPMENT NAME", "F-1"},
          {"EXIT STREAM", out}};
}

class UnitSequenceTest : public ConnectivityTest {
 protected:
  // This overload hides the one of the base class, so the call inside must name ConnectivityTest;
  // an unqualified call would find just this one-argument function and not compile.
  void run_case(const ReaderCase& c) {
    ConnectivityTest::run_case(read_unit_sequence, heading(), c);
  }
};

// The reader takes this line apart into inlets 1 and 2, model FLASH, number 3, name F-1 and
// outlets 4 and 5, and writes them to the item 3-EQUIP. Most cases start with it.
const std::string kFlash = row("1 2", "FLASH 3 F-1", "4 5");
// A page header: some text, then CHEMSHARE.
const std::string kPageHeader = "1          CHEMSHARE   PROCESS SIMULATION    PAGE   5";

TEST_F(UnitSequenceTest, UnitLinesGiveItemsInCaptureOrder) {
  // In the case of the long name, "FLASH 3 " fills columns 17 to 24 and the 18 characters of the
  // name fill 25 to 42. The outlet 4 follows at 43 without a blank between them, so only the cut
  // at C3 keeps the two apart. The name itself loses nothing.
  const ReaderCase cases[] = {
      {"one unit, ended by the next page header",
       {kFlash, kPageHeader, "<after>"},
       {{"3-EQUIP", flash_3("1\n2", "4\n5")}},
       {"1", "2", "4", "5"},
       {"3"},
       // Read as a continuation line first, the header is read again.
       kPageHeader},
      {"several units; a stop after a blank line is consumed",
       {kFlash, row("5", "PUMP 4 P-1", "6"), "", kPageHeader, "<after>"},
       {{"3-EQUIP", flash_3("1\n2", "4\n5")},
        {"4-EQUIP",
         {{"object name", "4-EQUIP"},
          {"INLET STREAM", "5"},
          {"ITEM MODEL", "PUMP"},
          {"ITEM TYPE", "PUMP"},
          {"EQUIPMENT NUMBER", "4"},
          {"EQUIPMENT NAME", "P-1"},
          {"EXIT STREAM", "6"}}}},
       {"1", "2", "4", "5", "6"},
       {"3", "4"},
       "<after>"},
      {"a unit without outlets gets an empty exit stream",
       {row("1", "MIXER 7 M-1", ""), "<end of table>"},
       {{"7-EQUIP",
         {{"object name", "7-EQUIP"},
          {"INLET STREAM", "1"},
          {"ITEM MODEL", "MIXER"},
          {"ITEM TYPE", "MIXER"},
          {"EQUIPMENT NUMBER", "7"},
          {"EQUIPMENT NAME", "M-1"},
          {"EXIT STREAM", ""}}}},
       {"1"},
       {"7"},
       "<end>"},
      {"a name reaching the outlet column is cut at C3",
       {row("1", "FLASH 3 F-1234567890123456", "4"), "<x>"},
       {{"3-EQUIP",
         {{"object name", "3-EQUIP"},
          {"INLET STREAM", "1"},
          {"ITEM MODEL", "FLASH"},
          {"ITEM TYPE", "FLASH"},
          {"EQUIPMENT NUMBER", "3"},
          {"EQUIPMENT NAME", "F-1234567890123456"},
          {"EXIT STREAM", "4"}}}},
       {"1", "4"},
       {"3"},
       "<end>"},
      {"a unit without inlets is not a unit line and ends the reading",
       {row("", "FLASH 3 F-1", "4"), kFlash},
       {},
       {},
       {},
       kFlash},
      {"no heading, nothing read", {}, {}, {}, {}, "<end>"},
  };
  for (const ReaderCase& c : cases) run_case(c);
}

// In the first case the inlet 6 of the continuation line is listed before the outlets 4 and 5 of
// the unit line. The streams of a unit are therefore listed after its continuation lines are
// gathered, all inlets first.
TEST_F(UnitSequenceTest, ContinuationLinesAddStreamsToTheirUnit) {
  // The two cases with a filled border column differ. With "89" at column 15, the 8 is still an
  // inlet while the 9 falls on the mark at 16 and is dropped. With "x7" at column 42, the x stands
  // just before C3, so the line is refused as a whole, its inlet 6 is not added, and the line is
  // consumed.
  const ReaderCase cases[] = {
      {"inlet and an outlet starting at C3 are added",
       {kFlash, row("6", "", "7"), row("8", "PUMP 4 P-1", "9"), "<x>"},
       {{"3-EQUIP", flash_3("1\n2\n6", "4\n5\n7")}},
       {"1", "2", "6", "4", "5", "7", "8", "9"},
       {"3", "4"},
       "<end>"},
      {"an outlet of two characters at C3 stays whole",
       {kFlash, row("", "", "17 18"), "<x>"},
       {{"3-EQUIP", flash_3("1\n2", "4\n5\n17\n18")}},
       {"1", "2", "4", "5", "17", "18"},
       {"3"},
       "<end>"},
      {"an outlet after a blank at C3",
       {kFlash, row("", "", " 7"), "<x>"},
       {{"3-EQUIP", flash_3("1\n2", "4\n5\n7")}},
       {"1", "2", "4", "5", "7"},
       {"3"},
       "<end>"},
      {"several continuation lines",
       {kFlash, row("6", "", ""), row("", "", "7"), row("8", "", "9"), "<x>"},
       {{"3-EQUIP", flash_3("1\n2\n6\n8", "4\n5\n7\n9")}},
       {"1", "2", "6", "8", "4", "5", "7", "9"},
       {"3"},
       "<end>"},
      {"the mark at C2 minus 1 takes an inlet character there",
       {kFlash, columns({{1, "6"}, {kUnitColumn - 2, "89"}, {kOutletColumn + 1, ""}}), "<x>"},
       {{"3-EQUIP", flash_3("1\n2\n6\n8", "4\n5")}},
       {"1", "2", "6", "8", "4", "5"},
       {"3"},
       "<end>"},
      {"a character at C3 minus 1 makes no continuation line and ends the reading",
       {kFlash, columns({{1, "6"}, {kOutletColumn, "x7"}}), "<after>"},
       {{"3-EQUIP", flash_3("1\n2", "4\n5")}},
       {"1", "2", "4", "5"},
       {"3"},
       "<after>"},
      {"a text in the unit column makes no continuation line",
       {kFlash, row("6", "X", "7"), "<after>"},
       {{"3-EQUIP", flash_3("1\n2", "4\n5")}},
       {"1", "2", "4", "5"},
       {"3"},
       "<after>"},
      {"a long outlet list is kept whole",
       {kFlash, row("", "", std::string(60, '7') + " " + std::string(80, '8')), "<x>"},
       {{"3-EQUIP",
         flash_3("1\n2", "4\n5\n" + std::string(60, '7') + "\n" + std::string(80, '8'))}},
       {"1", "2", "4", "5", std::string(60, '7'), std::string(80, '8')},
       {"3"},
       "<end>"},
  };
  for (const ReaderCase& c : cases) run_case(c);
}

// Compare the two blank lines: an empty one is passed over, but 17 blanks fill columns 0 to 16,
// reach the mark and end the reading.
TEST_F(UnitSequenceTest, OtherLinesArePassedOverOrEndTheReading) {
  // The text starts exactly at C2, which is what makes it a recycle line. When it starts at column
  // 10 instead, the mark at 16 falls on the E and the unit column begins with "CYCLE", so the
  // following line is not dropped.
  const std::string recycle = columns({{kUnitColumn, "*****RECYCLE STREAM  9 *****"}});
  // This unit line follows the line under test. If it is read, unit 4 and stream 6 appear in the
  // output; if the reading has ended, it is the next line left in the report.
  const std::string pump = row("5", "PUMP 4 P-1", "6");
  const SlotTexts pump_4 = {{"object name", "4-EQUIP"}, {"INLET STREAM", "5"},
                            {"ITEM MODEL", "PUMP"},     {"ITEM TYPE", "PUMP"},
                            {"EQUIPMENT NUMBER", "4"},  {"EQUIPMENT NAME", "P-1"},
                            {"EXIT STREAM", "6"}};
  // The expected items need not be complete: unit 3 is in the equipment list of every case here,
  // though its slots are not listed. In the first case the dropped line would have shown up as
  // unit 8 and streams 7 and 8.
  const ReaderCase cases[] = {
      {"a recycle line drops the line after it",
       {kFlash, recycle, row("7", "DROPPED 8 D-1", "8"), pump, "<x>"},
       {{"4-EQUIP", pump_4}},
       {"1", "2", "4", "5", "6"},
       {"3", "4"},
       "<end>"},
      {"a recycle text cut by the mark is a plain marker line",
       {kFlash, columns({{10, "*****RECYCLE STREAM"}}), pump, "<x>"},
       {{"4-EQUIP", pump_4}},
       {"1", "2", "4", "5", "6"},
       {"3", "4"},
       "<end>"},
      {"a marker line is passed over",
       {kFlash, columns({{kUnitColumn, "***** 2 ITERATIONS *****"}}), pump, "<x>"},
       {{"4-EQUIP", pump_4}},
       {"1", "2", "4", "5", "6"},
       {"3", "4"},
       "<end>"},
      {"an empty line is passed over",
       {"", kFlash, "", pump, "<x>"},
       {{"4-EQUIP", pump_4}},
       {"1", "2", "4", "5", "6"},
       {"3", "4"},
       "<end>"},
      {"a line of blanks reaching the mark ends the reading",
       {kFlash, std::string(kUnitColumn, ' '), pump},
       {},
       {"1", "2", "4", "5"},
       {"3"},
       pump},
      {"a line beginning with CHEMSHARE is no stop line but ends the reading",
       {kFlash, "CHEMSHARE  PAGE 5", pump},
       {},
       {"1", "2", "4", "5"},
       {"3"},
       pump},
      {"a recycle line at the end of the report ends the reading",
       {kFlash, recycle},
       {},
       {"1", "2", "4", "5"},
       {"3"},
       "<end>"},
  };
  for (const ReaderCase& c : cases) run_case(c);
}

TEST_F(UnitSequenceTest, ItemTypeIsTheModelThroughTheCodeCrossReference) {
  // The slot is named after the model and its text is the item type. It has to be in the
  // specification before the reader runs. PUMP gets no entry on purpose.
  t_.files->write_slot(spec_, "_code_cross_reference_", "FLASH", 'c', "Flash drum", 0);
  // The lambda is called on the spot to extend the heading by two unit lines. No stop line
  // follows, so the end of the report ends the reading.
  report([] {
    Names lines = heading();
    lines.push_back(kFlash);
    lines.push_back(row("5", "PUMP 4 P-1", "6"));
    return lines;
  }());
  ReportLines lines(t_.run);
  read_unit_sequence(lines, files());
  // Index 3 is ITEM TYPE, behind the object name, INLET STREAM and ITEM MODEL. The parentheses
  // around the pair keep its commas from splitting the macro's arguments.
  EXPECT_EQ(output_slots("3-EQUIP")[3],
            (std::pair<std::string, std::string>{"ITEM TYPE", "Flash drum"}));
  // A model without an entry in the cross reference is used as its own type.
  EXPECT_EQ(output_slots("4-EQUIP")[3], (std::pair<std::string, std::string>{"ITEM TYPE", "PUMP"}));
}

// The dash groups start at 3, 12 and 25, with the tab counting as one character, so C2 is 12 and
// C3 is 26, where the unit line has its texts. There is no caption line between the title and the
// dashes, and the reader does not need one.
TEST_F(UnitSequenceTest, ColumnsComeFromTheHeadingLine) {
  // Indented differently, with tabs: the positions follow the dash groups.
  Names lines = {" +++++UNIT CALCULATION SEQUENCE ANALYSIS", "   --------\t-----------  -------",
                 columns({{3, "1"}, {12, "HEATER 2 H-1"}, {26, "3"}}), "<x>"};
  report(lines);
  ReportLines report_lines(t_.run);
  read_unit_sequence(report_lines, files());
  EXPECT_EQ(output_slots("2-EQUIP"), (SlotTexts{{"object name", "2-EQUIP"},
                                                {"INLET STREAM", "1"},
                                                {"ITEM MODEL", "HEATER"},
                                                {"ITEM TYPE", "HEATER"},
                                                {"EQUIPMENT NUMBER", "2"},
                                                {"EQUIPMENT NAME", "H-1"},
                                                {"EXIT STREAM", "3"}}));
}

}  // namespace
}  // namespace kivra::testing

namespace kivra::testing {
namespace {

// Former bugs.
TEST_F(UnitSequenceTest, AUnitListedAgainWithoutOutletsAddsNoEmptyStream) {
  // A unit listed twice is one item and one equipment entry, and its streams are joined. Inlet 6
  // is added, and the outlets stay "4\n5" with no newline at the end. Stream 6 comes last in the
  // list, since the first listing was already complete; on a continuation line it would come
  // before 4.
  run_case({"the second line of unit 3 has no outlets",
            {kFlash, row("6", "FLASH 3 F-1", ""), "<x>"},
            {{"3-EQUIP",
              {{"object name", "3-EQUIP"},
               {"INLET STREAM", "1\n2\n6"},
               {"ITEM MODEL", "FLASH"},
               {"ITEM TYPE", "FLASH"},
               {"EQUIPMENT NUMBER", "3"},
               {"EQUIPMENT NAME", "F-1"},
               {"EXIT STREAM", "4\n5"}}}},
            {"1", "2", "4", "5", "6"},
            {"3"},
            "<end>"});
}

}  // namespace
}  // namespace kivra::testing
