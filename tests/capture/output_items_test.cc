/*
 * Checks how save_item writes one found item to the output object file, and which slot names
 * is_stream_slot accepts. Each item test puts slot definitions into the specification file, sets
 * variables in memory, adjusts the search, calls save_item and reads the output file back. The
 * fixture supplies both files and a search that leaves parents alone, so a test changes only what
 * it is about. A save drops the variables unless the search is in instance mode, so they must be
 * set again before the next save.
 */
#include "capture/output_items.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace kivra {
namespace {

using testing::TempDir;
using testing::TestRun;
using Slots = std::vector<std::pair<std::string, std::string>>;
using Vars = std::vector<std::pair<std::string, std::string>>;

// A run with an open specification and output object file, in-memory
// variables and a search that names its items "ITEM".
class OutputItemsTest : public ::testing::Test {
 protected:
  // The assertions are fatal: if either file cannot be created, googletest does not run the test
  // body.
  void SetUp() override {
    LoadRun& r = t_.run;
    r.spec_path = dir_.file("spec");
    r.output_path = dir_.file("out");
    ASSERT_EQ(t_.files->create(r.spec_path), 0);
    ASSERT_EQ(t_.files->create(r.output_path), 0);
    // Made beforehand because the parent tests read all three, also in the cases where nothing is
    // registered and they must stay empty.
    for (const char* fixed : {"_parent_object_", "_other_object_", "_substitute_parent_object_"})
      t_.files->create_object(r.output_path, fixed);
    r.object_in_memory = true;
    r.variable_object = "_object_in_memory_";
    r.memory.emplace();
    // The inner quotes mark literal text. Without them a name such as _NAME is filled from the
    // variable #NAME.
    r.search.object_name = "\"ITEM\"";
    // With this form no parent is made and nothing is registered, so tests about slots see the
    // item alone.
    r.search.parent = "skip";
    r.search.slots_object = "slots";
  }

  LoadRun& run() { return t_.run; }
  SearchDef& search() { return t_.run.search; }
  // Creates the variable store again if the last save dropped it. An empty list still does so,
  // which the cases without variables rely on.
  void vars(const Vars& values) {
    if (!run().memory) run().memory.emplace();
    for (auto& [name, value] : values) run().memory->set(name, value);
  }
  // Writes to the specification file, where the slot name is the item's slot and the text is its
  // definition, one piece per line.
  void spec(const std::string& object, const std::string& slot, const std::string& value) {
    t_.files->write_slot(run().spec_path, object, slot, 'c', value, 0);
  }
  // Puts text into the output file ahead of a save, to show whether the save replaces it, appends
  // to it or leaves it.
  void out(const std::string& object, const std::string& slot, const std::string& value) {
    t_.files->write_slot(run().output_path, object, slot, 'c', value, 0);
  }
  // Callers compare the whole list, so an extra slot or a different order fails a test just as a
  // wrong text does.
  Slots slots(const std::string& object) {
    return testing::slots_of(*t_.files, run().output_path, object);
  }
  // Returns the text of one output slot. The number stored beside it is handed over only when a
  // pointer is given.
  std::string slot(const std::string& object, const std::string& name, double* number = nullptr) {
    std::string value;
    double n = 0;
    t_.files->read_slot(run().output_path, object, name, value, n);
    if (number != nullptr) *number = n;
    return value;
  }
  bool exists(const std::string& object) {
    return t_.files->object_exists(run().output_path, object);
  }

  // Declared before t_ and therefore destroyed after it, so the object files go away before the
  // directory object does.
  TempDir dir_;
  TestRun t_;
};

struct ParentCase {
  // Also the suffix of the googletest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* what;
  // Either a keyword line with an optional name below it, or just a name. The name is itself built
  // from lines, quoted text and _VARIABLE pieces being joined.
  const char* parent;
  const char* parent_name;  // "" when no parent object is made
  Slots parent_slots;
  Slots other, parents, substitutes;  // the three registration objects
};

class ParentFormTest : public OutputItemsTest, public ::testing::WithParamInterface<ParentCase> {};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParentCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ParentCase& c, std::ostream* os) { *os << c.what; }

// Saves one item under the given parent form, then checks the link in the parent, the three
// registration objects and the item itself. The item's name and model must come out the same
// whatever the form.
TEST_P(ParentFormTest, LinksAndRegistrations) {
  const ParentCase& c = GetParam();
  search().parent = c.parent;
  search().parent_reference_slot = "members";
  search().item_model = "PUMP";
  vars({{"#UNIT", "U1"}});
  ASSERT_EQ(save_item(run(), 'x'), 1);
  // The forms "empty" and "skip" make no parent, so there is no object to compare.
  if (*c.parent_name != '\0') {
    EXPECT_EQ(slots(c.parent_name), c.parent_slots);
  }
  EXPECT_EQ(slots("_other_object_"), c.other);
  EXPECT_EQ(slots("_parent_object_"), c.parents);
  EXPECT_EQ(slots("_substitute_parent_object_"), c.substitutes);
  EXPECT_EQ(slot("ITEM", "object name"), "ITEM");
  EXPECT_EQ(slot("ITEM", "ITEM MODEL"), "PUMP");
}

// With #UNIT set to U1, the lines "AREA-" and _UNIT give AREA-U1. A parent holds the item twice:
// as a slot named ITEM with empty text, and as a line in its reference slot. The form decides the
// registration: a bare name goes to _parent_object_, "other" registers the item and "item" the
// parent in _other_object_, "substitute" uses its own object and a prefixed name, and "skip"
// registers nowhere. Only "item" gives the parent a name and model slot.
INSTANTIATE_TEST_SUITE_P(
    OutputItems, ParentFormTest,
    ::testing::Values(
        ParentCase{"empty", "", "", {}, {{"ITEM", ""}}, {}, {}},
        ParentCase{"skip", "skip", "", {}, {}, {}, {}},
        ParentCase{"skip_named", "skip\nP", "P", {{"ITEM", ""}, {"members", "ITEM"}}, {}, {}, {}},
        ParentCase{
            "other", "other\nP", "P", {{"ITEM", ""}, {"members", "ITEM"}}, {{"ITEM", ""}}, {}, {}},
        ParentCase{
            "item",
            "item\n_UNIT",
            "U1",
            {{"ITEM", ""}, {"ITEM MODEL", "PUMP"}, {"object name", "U1"}, {"members", "ITEM"}},
            {{"U1", ""}},
            {},
            {}},
        ParentCase{"substitute",
                   "substitute\n\"P-1\"",
                   "__&&_substitute___P-1",
                   {{"ITEM", ""}, {"members", "ITEM"}},
                   {},
                   {},
                   {{"__&&_substitute___P-1", ""}}},
        ParentCase{"named",
                   "\"AREA-\"\n_UNIT",
                   "AREA-U1",
                   {{"ITEM", ""}, {"members", "ITEM"}},
                   {},
                   {{"AREA-U1", ""}},
                   {}}),
    [](const auto& info) { return std::string(info.param.what); });

// Three items share parent P, so each save must extend the same reference slot: A, then A and B,
// then all three, with a newline only between names. The variable is set inside the loop because
// every save here drops it.
TEST_F(OutputItemsTest, ReferenceSlotCollectsEveryItemWithoutLeadingEmptyLine) {
  search().parent = "P";
  search().parent_reference_slot = "members";
  search().object_name = "_NAME";
  for (const char* name : {"A", "B", "C"}) {
    vars({{"#NAME", name}});
    save_item(run(), 'x');
  }
  EXPECT_EQ(slot("P", "members"), "A\nB\nC");
}

// One mapped slot per case. Where "old" is also the wanted text, the case states that the save
// must not write the slot at all.
struct SlotCase {
  const char* what;
  const char* slot;        // slot name in the slots object
  const char* definition;  // its pieces
  Vars vars;
  char save_type;
  bool prefilled;    // the item's slot holds "old" before the save
  const char* want;  // the slot's text afterwards
  // A 0 switches the check off, so such a case says nothing about the stored number.
  double number;     // and its number (checked when not 0)
  // Last and with a default, so that the table rows can leave it out.
  bool pipit = false;
};

class SlotMappingTest : public OutputItemsTest, public ::testing::WithParamInterface<SlotCase> {};

// The text left in a slot that held "old" shows the type code of the write:
// "c" and "f" replace it, "x" appends to it.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.what; }

// The definition, the variables and any earlier slot text must be in place before save_item runs,
// since that single call composes the value, picks the type code and writes.
TEST_P(SlotMappingTest, ComposedValueAndTypeCode) {
  const SlotCase& c = GetParam();
  spec("slots", c.slot, c.definition);
  vars(c.vars);
  run().is_pipit_report = c.pipit;
  if (c.prefilled) out("ITEM", c.slot, "old");
  ASSERT_EQ(save_item(run(), c.save_type), 1);
  double number = 0;
  EXPECT_EQ(slot("ITEM", c.slot, &number), c.want);
  if (c.number != 0) {
    EXPECT_DOUBLE_EQ(number, c.number);
  }
}

// For one number, 1,234.5 loses its comma and replaces "old" even under save type x. In a slot
// named INLET STREAM it keeps the comma, and in a pipit report it is appended as text. Two
// composed lines append even under c. Text holding more than one number keeps its form but carries
// a number: 0.0034 from the list, 1250.5 from -1,250.5 kW. Pieces with & join without a newline,
// so "" and 7 and "5" give 75. A plain literal needs some variable with a value beside it; a &&
// literal is written alone.
INSTANTIATE_TEST_SUITE_P(
    OutputItems, SlotMappingTest,
    ::testing::Values(
        SlotCase{"two_lines_append_whatever_the_save_type",
                 "v",
                 "#A\n#B",
                 {{"#A", "1"}, {"#B", "PUMP-1"}},
                 'c',
                 true,
                 "old\n1\nPUMP-1",
                 0},
        SlotCase{"number_written_as_number",
                 "flow",
                 "#FLOW",
                 {{"#FLOW", "1,234.5"}},
                 'x',
                 true,
                 "1234.5",
                 1234.5},
        SlotCase{"number_in_stream_slot_is_text",
                 "INLET STREAM",
                 "#S",
                 {{"#S", "1,234.5"}},
                 'x',
                 true,
                 "1,234.5",
                 0},
        SlotCase{"number_in_other_stream_slot",
                 "VAPOR STREAM",
                 "#S",
                 {{"#S", "101"}},
                 'x',
                 true,
                 "101",
                 0},
        SlotCase{"pipit_number_keeps_save_type",
                 "flow",
                 "#FLOW",
                 {{"#FLOW", "1,234.5"}},
                 'x',
                 true,
                 "old\n1,234.5",
                 0,
                 true},
        SlotCase{"sign_exponent_written_as_number",
                 "enthalpy",
                 "#H",
                 {{"#H", "-2.345-05"}},
                 'x',
                 true,
                 "-2.345E-05",
                 -2.345e-5},
        SlotCase{"long_number_written_as_number",
                 "flow",
                 "#FLOW",
                 {{"#FLOW", "1" + std::string(40, ',') + "000" + std::string(30, ',') + ".5"}},
                 'x',
                 true,
                 "1000.5",
                 1000.5},
        SlotCase{"list_of_numbers_is_text_with_the_first_number",
                 "fractions",
                 "#X",
                 {{"#X", "0.0034\n0.2121\n1,045.5"}},
                 'c',
                 true,
                 "0.0034\n0.2121\n1,045.5",
                 0.0034},
        SlotCase{"number_and_unit_is_text_with_the_unsigned_number",
                 "duty",
                 "#D",
                 {{"#D", "-1,250.5 kW"}},
                 'c',
                 true,
                 "-1,250.5 kW",
                 1250.5},
        SlotCase{"text_takes_save_type_c",
                 "name",
                 "#NAME",
                 {{"#NAME", "PUMP-1"}},
                 'c',
                 true,
                 "PUMP-1",
                 0},
        SlotCase{"text_takes_save_type_x",
                 "name",
                 "#NAME",
                 {{"#NAME", "PUMP-1"}},
                 'x',
                 true,
                 "old\nPUMP-1",
                 0},
        SlotCase{"value_trimmed", "name", "#NAME", {{"#NAME", "  P 1 \n"}}, 'c', false, "P 1", 0},
        SlotCase{"literal_only_not_written", "unit", "kW", {}, 'c', true, "old", 0},
        SlotCase{"numeric_literal_only_not_written", "basis", "25", {}, 'c', true, "old", 0},
        SlotCase{
            "literal_and_empty_variable_not_written", "unit", "#NONE\nkW", {}, 'c', true, "old", 0},
        SlotCase{"literal_with_a_value_written",
                 "v",
                 "#A\nkW",
                 {{"#A", "5"}},
                 'c',
                 true,
                 "old\n5\nkW",
                 0},
        SlotCase{"quoted_concatenation_text", "unit", "&&\"kW \"", {}, 'c', true, "kW ", 0},
        SlotCase{"concatenation_of_text_and_variable",
                 "v",
                 "&&\"T=\"\n&TEMP",
                 {{"#TEMP", "25"}},
                 'c',
                 true,
                 "T=25",
                 0},
        SlotCase{"concatenation_making_a_number",
                 "v",
                 "&&\"\"\n&A\n&&  \"5\" ",
                 {{"#A", "7"}},
                 'x',
                 true,
                 "75",
                 75},
        SlotCase{"concatenation_then_variable",
                 "v",
                 "&&\"P-\"\n&ID\n#X",
                 {{"#ID", "101"}, {"#X", "5"}},
                 'c',
                 false,
                 "P-101\n5",
                 0},
        SlotCase{
            "concatenation_of_unset_variable", "v", "&&\"P-\"\n&NONE", {}, 'c', false, "P-", 0},
        SlotCase{"unset_variable_not_written", "v", "#NONE", {}, 'c', true, "old", 0},
        SlotCase{"reset_variable_not_written", "v", "#A", {{"#A", " "}}, 'c', true, "old", 0},
        // Former fault: an append to an absent slot began with an empty line.
        SlotCase{"append_to_absent_slot",
                 "name",
                 "#NAME",
                 {{"#NAME", "PUMP-1"}},
                 'x',
                 false,
                 "PUMP-1",
                 0},
        SlotCase{"two_lines_into_absent_slot",
                 "v",
                 "#A\n#B",
                 {{"#A", "1"}, {"#B", "2"}},
                 'x',
                 false,
                 "1\n2",
                 0}),
    [](const auto& info) { return std::string(info.param.what); });

// Only a mapping entry with text renames: t becomes TEMPERATURE. p has no entry and q an empty
// one, so both keep their names.
TEST_F(OutputItemsTest, MappingTypeRenamesSlots) {
  spec("slots", "t", "#T");
  spec("slots", "p", "#P");
  spec("slots", "q", "#Q");
  spec("map", "t", "TEMPERATURE");
  spec("map", "q", "");
  search().mapping_type = "map";
  vars({{"#T", "A"}, {"#P", "B"}, {"#Q", "C"}});
  save_item(run(), 'c');
  EXPECT_EQ(slots("ITEM"),
            (Slots{{"object name", "ITEM"}, {"TEMPERATURE", "A"}, {"p", "B"}, {"q", "C"}}));
}

// The second line names an object that leads from a model to its slots object: PUMP to pump_slots,
// whose head slot takes #H. The model comes from the item already in the output file, since the
// search sets none.
TEST_F(OutputItemsTest, ItemModelFormPicksTheSlotsObjectOfTheModel) {
  search().slots_object = "Item Model Dependent\nby_model";
  spec("by_model", "PUMP", "pump_slots");
  spec("pump_slots", "head", "#H");
  vars({{"#H", "tall"}});
  out("ITEM", "ITEM MODEL", "PUMP");
  save_item(run(), 'c');
  EXPECT_EQ(slot("ITEM", "head"), "tall");

  // An item without a model gets no mapped slots, but is saved.
  search().object_name = "\"OTHER\"";
  // Needed again because the first save dropped the variables. With #H set, the missing head slot
  // can only be due to the missing model.
  vars({{"#H", "tall"}});
  save_item(run(), 'c');
  EXPECT_EQ(slots("OTHER"), (Slots{{"object name", "OTHER"}}));
}

// Each switch is tried alone against the plain case. One omits the object name, while equipment
// mode and the report flag each omit ITEM MODEL; the mapped slot v stays in every case.
TEST_F(OutputItemsTest, SwitchesThatLeaveSlotsOut) {
  struct Case {
    const char* what;
    bool no_object_name, equipment_mode, chemcad;
    Slots want;
  };
  const Case cases[] = {
      {"plain", false, false, false, {{"object name", "ITEM"}, {"v", "1"}, {"ITEM MODEL", "PUMP"}}},
      {"no object name", true, false, false, {{"v", "1"}, {"ITEM MODEL", "PUMP"}}},
      {"equipment mode", false, true, false, {{"object name", "ITEM"}, {"v", "1"}}},
      {"chemcad report", false, false, true, {{"object name", "ITEM"}, {"v", "1"}}},
  };
  spec("slots", "v", "#V");
  search().item_model = "PUMP";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases save to the same item, so slots left by the previous case would otherwise show up
    // in the full comparison.
    t_.files->delete_object(run().output_path, "ITEM");
    search().no_object_name = c.no_object_name;
    search().equipment_mode = c.equipment_mode;
    run().is_chemcad_report = c.chemcad;
    vars({{"#V", "1"}});
    save_item(run(), 'c');
    EXPECT_EQ(slots("ITEM"), c.want);
  }
}

// Both settings are built like object names: with #CASE set to B1, "units-" and _CASE give
// units-B1, and _CASE alone gives B1. The results are stored as slots of the item.
TEST_F(OutputItemsTest, UnitReferencesAreExpandedNames) {
  search().units_object_reference = "\"units-\"\n_CASE";
  search().units_cross_reference_name = "_CASE";
  vars({{"#CASE", "B1"}});
  save_item(run(), 'c');
  EXPECT_EQ(slots("ITEM"), (Slots{{"object name", "ITEM"},
                                  {"units object reference", "units-B1"},
                                  {"units cross reference name", "B1"}}));
}

// units_of_search names the variable to read, and its value kg/h, not the name #U, must land in
// units_list. The same save must leave run().memory without a value.
TEST_F(OutputItemsTest, SaveCollectsUnitsAndDropsTheInMemoryLists) {
  run().units_list.emplace();
  run().units_of_search = TextVector{"#U"};
  vars({{"#U", "kg/h"}});
  save_item(run(), 'c');
  EXPECT_EQ(*run().units_list, TextVector{"kg/h"});
  EXPECT_FALSE(run().memory.has_value());

  // An instance search keeps its variables from one instance to the next.
  search().instance_mode = true;
  // Refills the store emptied by the first save, so that the next check shows whether instance
  // mode keeps it.
  vars({{"#U", "kg/h"}});
  save_item(run(), 'c');
  EXPECT_TRUE(run().memory.has_value());
}

// In these cases a name counts when an upper-case word and a space stand before a final STREAM.
// STREAM alone, lower case, a plural ending or anything after the word is refused, as is the empty
// name.
TEST(IsStreamSlot, NamesThatDesignateStreams) {
  struct Case {
    const char* name;
    bool stream;
  };
  const Case cases[] = {
      {"INLET STREAM", true},  {"EXIT STREAM", true}, {"VAPOR STREAM", true},    {"STREAM", false},
      {"inlet stream", false}, {"STREAMS", false},    {"INLET STREAM 2", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_stream_slot(c.name), c.stream) << c.name;
}

}  // namespace
}  // namespace kivra
