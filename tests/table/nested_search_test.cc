// Nested table searches through whole loads: property rows written into
// child objects, embeded owners made block by block, and list format.
#include "table/nested_search.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "table/table_load_fixture.h"

namespace kivra {
namespace {

using testing::Objects;
using testing::pat;
using testing::Slots;
using testing::TableLoadTest;

// The line before the table carries the tag: kTagged takes P-1 from it, so the child is "P-1
// data". The cases expect the colon of a label to come back as a blank ("Temperature:" gives the
// slot "Temperature "). 1,013.2 has a thousands separator so that child slots, which get 1013.2,
// can be told from list format, which keeps the text as it stands.
const char* kProperties =
    "REPORT\n"
    " PROPERTIES P-1\n"
    "  NAME           VALUE\n"
    "  Temperature:   300.5\n"
    "  Pressure:      1,013.2\n"
    " END\n";

// Duty stands in both blocks with different values, so a row written to the wrong block's child
// would show. Block A has two rows and block B one, and the lists joined per owner come out as
// "1.5\n2.5" and "3.5".
const char* kUnits =
    "REPORT\n"
    "  NAME        VALUE\n"
    "  UNIT: A\n"
    "  Duty        1.5\n"
    "  Area        2.5\n"
    "  END UNIT\n"
    "  UNIT: B\n"
    "  Duty        3.5\n"
    "  END UNIT\n"
    " END OF UNITS\n";

// The search of every case: the output object UNIT1 from the table search
// object "rows".
const Slots kSearch = {{"object name", "\"UNIT1\""}, {"search object", "rows"}};
// #TAG from the line before the table.
const Slots kTagged = {{"pre table start", pat({"MS", "\"PROPERTIES\"", "MS", "#TAG[ETN]", "MS"})}};

// Table search object for one child per table. With #TAG = P-1 the child is named "P-1 data", and
// the slot "Properties" of the output object UNIT1 receives that name. Column 1 is the VALUE
// column, as the label column is not counted.
Slots nested(const Slots& extra) {
  Slots s = {{"search type", "nested"},
             {"column number", "1"},
             {"child object", pat({"_TAG", "\" data\""})},
             {"child reference", "Properties"}};
  // The slots of the case go in after the defaults, so a case can add a slot or give its own text
  // for one set above.
  testing::set_slots(s, extra);
  return s;
}

// Table search object for one owner and one child per block. #U is taken anew from each start
// line: "UNIT: A" gives the owner "Unit A", whose slot PROPS names the child "A props", and "UNIT:
// B" gives "Unit B" and "B props".
Slots embeded(const Slots& extra) {
  Slots s = {{"search type", "nested_embeded"},
             {"column number", "1"},
             {"start pattern", pat({"MS", "\"UNIT:\"", "MS", "#U[ETN]", "MS"})},
             {"stop pattern", pat({"MS", "\"END UNIT\""})},
             {"embeded object", pat({"\"Unit \"", "_U"})},
             {"embeded item model", "UNITMODEL"},
             {"child object", pat({"_U", "\" props\""})},
             {"child reference", "PROPS"}};
  testing::set_slots(s, extra);
  return s;
}

using Pick = std::tuple<std::string, std::string, std::string>;  // object, slot, text

// One load and what it must leave behind. A case fills whichever of exact, picks and absent it
// needs; an empty one checks nothing.
struct NestedCase {
  const char* what;
  const char* report;
  Slots search;   // beside kSearch
  Slots rows;     // the table search object "rows"
  // The whole slot list is compared, so a slot too many fails as well; this is how a skipped or
  // filtered row is shown to have left nothing.
  Objects exact;  // objects whose slots are exactly these
  // For objects of which a single slot matters, such as UNIT1. An empty text states that the slot
  // holds nothing, as for "Properties" in list format.
  std::vector<Pick> picks;
  std::vector<std::string> absent;  // objects not written
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NestedCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const NestedCase& c, std::ostream* os) { *os << c.what; }

class NestedSearchTest : public TableLoadTest, public ::testing::WithParamInterface<NestedCase> {};

// Each case is one full load with a single search. The objects written are then read back by name,
// and the name is added to the message, since one case may check several objects.
TEST_P(NestedSearchTest, RowsBecomeSlotsOfTheirObjects) {
  const NestedCase& c = GetParam();
  // A copy, because kSearch is shared by the cases; the case's own slots are laid over it.
  Slots search = kSearch;
  testing::set_slots(search, c.search);
  // The name "rows" must be the one kSearch gives as its "search object", or the case's table
  // search object would not be reached.
  load_tables(c.report, {search}, {{"rows", c.rows}});
  for (auto& [object, slots] : c.exact) EXPECT_EQ(slots_of(object), slots) << object;
  for (auto& [object, name, text] : c.picks) EXPECT_EQ(slot(object, name), text) << object;
  for (const std::string& object : c.absent) EXPECT_FALSE(has_object(object)) << object;
}

// Replaces the fixture's table stop, a line starting with "END" after blanks. The line "  END
// UNIT" fits that too, so the table would end with block A and Unit B would never be seen.
const Slots kUnitsTable = {{"table stop", pat({"MS", "\"END OF UNITS\""})}};

// Some expected values, worked out. With the cell filter, 300.5 splits into the capture 300 and
// the literal ".5", while 1,013.2 has no ".5" and so leaves no Pressure slot. The suffix pattern
// gives "(P-1)", put after the label's trailing blank. Under the embeded-only header, "FIRST: A"
// makes "First A" and "A first", and the second block goes back to the ordinary patterns and
// becomes "Unit B". A block without rows still gets its owner and an empty child. The format word
// is taken as "List", "LIST" or "list" alike.
INSTANTIATE_TEST_SUITE_P(
    Nested, NestedSearchTest,
    ::testing::Values(
        NestedCase{"nested: the labels name the child's slots, numbers normalised",
                   kProperties,
                   kTagged,
                   nested({}),
                   {{"P-1 data", {{"Temperature ", "300.5"}, {"Pressure ", "1013.2"}}}},
                   {{"UNIT1", "Properties", "P-1 data"}},
                   {}},
        NestedCase{"list format: every value appended to the list reference, as written",
                   kProperties,
                   kTagged,
                   nested({{"special nested format", "List"}, {"nested list reference", "Values"}}),
                   {},
                   {{"UNIT1", "Values", "300.5\n1,013.2"}, {"UNIT1", "Properties", ""}},
                   {"P-1 data"}},
        NestedCase{"list format without a list reference: the owner's slots are the labels",
                   kProperties,
                   kTagged,
                   nested({{"special nested format", "LIST"}}),
                   {},
                   {{"UNIT1", "Temperature ", "300.5"}, {"UNIT1", "Pressure ", "1,013.2"}},
                   {"P-1 data"}},
        NestedCase{"a skipped row and a row that fails the force pattern write nothing",
                   kProperties,
                   kTagged,
                   nested({{"skip nested pattern", pat({"MS", "\"Pressure\""})},
                           {"force nested pattern", pat({"MS", "\"T\""})}}),
                   {{"P-1 data", {{"Temperature ", "300.5"}}}},
                   {},
                   {}},
        NestedCase{"label and cell filters take their captures; a value that fails is passed over",
                   kProperties,
                   kTagged,
                   nested({{"nested label filter", "#NESTED_LABEL_VAR[T]"},
                           {"nested cell filter", pat({"#NESTED_CELL_VAR[ETN]", "\".5\""})}}),
                   {{"P-1 data", {{"Temperature", "300"}}}},
                   {},
                   {}},
        NestedCase{"the slot suffix is appended to every label",
                   kProperties,
                   kTagged,
                   nested({{"slot suffix", pat({"\"(\"", "_TAG", "\")\""})}}),
                   {{"P-1 data", {{"Temperature (P-1)", "300.5"}, {"Pressure (P-1)", "1013.2"}}}},
                   {},
                   {}},
        NestedCase{
            "nested_embeded: one owner with its item model and one child per block",
            kUnits,
            kUnitsTable,
            embeded({}),
            {{"Unit A",
              {{"ITEM MODEL", "UNITMODEL"}, {"object name", "Unit A"}, {"PROPS", "A props"}}},
             {"A props", {{"Duty", "1.5"}, {"Area", "2.5"}}},
             {"B props", {{"Duty", "3.5"}}}},
            {{"Unit B", "PROPS", "B props"}},
            {}},
        NestedCase{"nested_embeded in list format: values appended to each owner",
                   kUnits,
                   kUnitsTable,
                   embeded({{"special nested format", "list"}, {"nested list reference", "V"}}),
                   {},
                   {{"Unit A", "V", "1.5\n2.5"}, {"Unit B", "V", "3.5"}},
                   {"A props", "B props"}},
        NestedCase{"the embeded-only header gives the first block its own start and names",
                   "REPORT\n EMBEDDED ONLY\n  NAME        VALUE\n  FIRST: A\n  Duty        1.5\n"
                   "  END UNIT\n  UNIT: B\n  Duty        3.5\n  END UNIT\n END OF UNITS\n",
                   {{"table stop", pat({"MS", "\"END OF UNITS\""})},
                    {"embeded only header pattern", pat({"MS", "\"EMBEDDED ONLY\""})},
                    {"embeded only header range", "2"}},
                   embeded({{"embeded only first start pattern",
                             pat({"MS", "\"FIRST:\"", "MS", "#U[ETN]", "MS"})},
                            {"embeded only first object", pat({"\"First \"", "_U"})},
                            {"embeded only first child object", pat({"_U", "\" first\""})}}),
                   {{"A first", {{"Duty", "1.5"}}}, {"B props", {{"Duty", "3.5"}}}},
                   {{"First A", "PROPS", "A first"}, {"Unit B", "PROPS", "B props"}},
                   {"Unit A"}},
        // Former bugs.
        NestedCase{"nested_embeded without start pattern ends with the table's last line",
                   "REPORT\n  NAME        VALUE\n  Duty        1.5\n  Area        2.5\n END\n",
                   {},
                   embeded({{"start pattern", ""},
                            {"embeded object", "\"ALL\""},
                            {"child object", "\"ALL props\""}}),
                   {{"ALL props", {{"Duty", "1.5"}, {"Area", "2.5"}}}},
                   {{"ALL", "PROPS", "ALL props"}},
                   {}},
        NestedCase{
            "a stop line right after the start line: the next block is looked for after it",
            "REPORT\n  NAME        VALUE\n  UNIT: A\n  END UNIT\n  UNIT: B\n  Duty        3.5\n"
            "  END UNIT\n END OF UNITS\n",
            kUnitsTable,
            embeded({}),
            {{"A props", {}}, {"B props", {{"Duty", "3.5"}}}},
            {{"Unit A", "PROPS", "A props"}},
            {}},
        NestedCase{"a row with an empty label cell writes no slot of no name",
                   "REPORT\n PROPERTIES P-1\n  NAME           VALUE\n                 9.5\n"
                   "  Flow:          7.5\n END\n",
                   kTagged,
                   nested({}),
                   {{"P-1 data", {{"Flow ", "7.5"}}}},
                   {},
                   {}}));

}  // namespace
}  // namespace kivra
