// The table of specification slots. Its order is the order in which the
// loader reads them, which is also the order of the reference.
#include "spec/vocabulary.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace kivra {
namespace {

using K = ObjectKind;
using F = SlotForm;
using W = SlotWhen;

// The keyword sets below are '|'-separated texts that split_keywords cuts apart at run time. The
// bar is the sole separator and nothing is trimmed, so a space beside a bar would become part of a
// keyword and exact comparison would then fail. This set belongs to a kKeywordOpen slot, where a
// text outside the set is a legal value.
constexpr std::string_view kFamilies = "corvid|pipit|chemshare|chemcad|wingems|simsci";
// This set belongs to a kKeyword slot, so a value has to equal one of the three texts exactly,
// letter case included. The text "table" is also the condition that SlotWhen::kTableSearch stands
// for, so renaming it here means changing that condition as well.
constexpr std::string_view kSearchFlags = "first|all|table";
// Keywords may contain spaces: "no object name" is one keyword, not three. The slot has the form
// kKeywordList, so its value can hold several lines. is_keyword compares one text at a time, so
// each line has to be passed to it separately; "stream\ninstance" as a whole equals none of these.
constexpr std::string_view kSearchSpecial = "stream|equipment|iterate|no object name|instance";
// The last four are the scroll kinds named by SlotWhen::kScrollItem; "continue" is not one of
// them. "scroll line num" is a keyword here and also the name of a slot of the same object kind,
// which does not clash because keywords and slot names are looked up by different functions.
constexpr std::string_view kItemSpecial =
    "continue|scroll|scroll last|scroll line num|scroll continue";
// Both words and the single space between them are part of each keyword, so "right  justified"
// with two spaces is not recognized by is_keyword, though nearest_keyword still finds it at a
// distance of one edit.
constexpr std::string_view kTableFlags = "left justified|right justified|center justified";
// Underscores join the longer modes, unlike the spaces used in the scroll keywords above. The
// texts are compared byte for byte, so "continue start" is a different text, one substitution away
// from "continue_start".
constexpr std::string_view kTableModes = "continue|continue_start|continue_stop1";
// The spelling "nested_embeded" is the literal text that a specification has to contain, and the
// slot names that begin with "embeded" follow it. Changing it here would make is_keyword reject
// specifications that use the present spelling. A value written "nested_embedded" is one edit
// away, so nearest_keyword answers it with the listed form.
constexpr std::string_view kTableTypes = "simple|scroll|scroll line num|nested|nested_embeded";

// Rows are filled by position: kind, name, form, when, keywords, default text, meaning, example.
// The last four are all string views, so swapping two of them still compiles and merely yields
// wrong text. A name may recur under another kind, as "special type" does, but must be unique
// within its kind because find_slot stops at the first hit. Keywords can accompany a non-keyword
// form, as in "parent", so test the form before treating them as a closed set. "special type" of a
// search sits among the table rows yet is kAlways, since some of its keywords apply to every
// search.
const SlotSpec kSlots[] = {
    // _global_spec_
    {K::kGlobal, "ascii file", F::kText, W::kAlways, "", "none: the load cannot open a report",
     "The path of the report to read. `kivra load --report FILE` replaces it.", "flowsheet.rpt"},
    {K::kGlobal, "output report", F::kText, W::kAlways, "", "none: the load cannot create it",
     "The path of the output report, the text log of the load's errors and warnings; "
     "created anew by every load.",
     "flowsheet.log"},
    {K::kGlobal, "output object", F::kText, W::kAlways, "", "none",
     "The output object file, without its `.kvo` extension. An existing file keeps its objects "
     "and the load adds to them. `kivra load --output OBJ` replaces it.",
     "flowsheet-out"},
    {K::kGlobal, "input file type", F::kKeywordOpen, W::kAlways, kFamilies,
     "no connectivity is read",
     "The simulator family that wrote the report. \"corvid\", \"chemshare\", \"chemcad\" and "
     "\"wingems\" read the flowsheet's streams (and equipment) before the searches; \"pipit\" "
     "keeps number texts as the report prints them; any other text reads no connectivity.",
     "chemshare"},
    {K::kGlobal, "page breaks", F::kTextList, W::kAlways, "", "no page-break character",
     "Decimal character codes, one per line (at most ten): a report line whose first character "
     "is one of them is a page break.",
     "12"},
    {K::kGlobal, "null variable", F::kTextList, W::kAlways, "", "every captured value is stored",
     "Captured values that are never stored, one per line, for every search.", "----\nN/A"},

    // Search objects, read for every search.
    {K::kSearch, "search flag", F::kKeyword, W::kAlways, kSearchFlags,
     "none: the search is reported as invalid",
     "\"first\" saves the first block of the report that opens with the start patterns; \"all\" "
     "saves every such block; \"table\" reads a table (the table slots below).",
     "all"},
    {K::kSearch, "header pattern", F::kPattern, W::kAlways, "", "no header values",
     "Lines from the top of the report down to each block's \"start pattern1\" line that match "
     "it give values that replace earlier ones (for example the page's case name).",
     "MS\n\"CASE:\"\nMS\n#CASE[ETN]"},
    {K::kSearch, "header pattern2", F::kPattern, W::kAlways, "", "no header values",
     "The same, down to the \"start pattern2\" line.", "MS\n\"UNITS:\"\nMS\n#UNITS[ET]"},
    {K::kSearch, "avoid header pattern", F::kPattern, W::kAlways, "", "no table start is refused",
     "Table searches: a table start is refused when a line matching it lies at most \"avoid "
     "header pattern size\" lines before it.",
     "MS\n\"SUMMARY\""},
    {K::kSearch, "avoid header pattern size", F::kInteger, W::kAlways, "", "0",
     "The line distance of \"avoid header pattern\" (taken modulo 256 into -128 to 127).", "3"},
    {K::kSearch, "embeded only header pattern", F::kPattern, W::kAlways, "",
     "every table search object runs",
     "Table searches: when a line matching it lies at most \"embeded only header range\" lines "
     "before the table start, only table search objects of type \"nested_embeded\" run.",
     "MS\n\"INTERNALS\""},
    {K::kSearch, "embeded only header range", F::kInteger, W::kAlways, "", "0",
     "The line distance of \"embeded only header pattern\".", "4"},
    {K::kSearch, "units object reference", F::kNameTemplate, W::kAlways, "", "no such slot",
     "Expanded and written into the slot \"units object reference\" of every output item.",
     "\"_units_object_\""},
    {K::kSearch, "units cross reference name", F::kNameTemplate, W::kAlways, "", "no such slot",
     "Expanded and written into the slot \"units cross reference name\" of every output item.",
     "_UNITSET"},
    {K::kSearch, "null variable", F::kTextList, W::kAlways, "", "only the global null values",
     "Captured values that this search never stores (bare or in double quotes), besides those "
     "of `_global_spec_`.",
     "0.0000"},
    {K::kSearch, "start pattern1", F::kPattern, W::kAlways, "", "every line opens a block",
     "The line that opens a block of the search.", "MS\n\"STREAM:\"\nMS\n#STREAM[ETN]"},
    {K::kSearch, "start pattern2", F::kPattern, W::kAlways, "", "no second start line",
     "When set, a second line that must follow the \"start pattern1\" line.",
     "MS\n\"COMPONENT\"\nMS\n\"FLOW\""},
    {K::kSearch, "max start pattern1 line", F::kInteger, W::kAlways, "", "0: anywhere",
     "When 1 or more, a \"start pattern1\" line counts only within that many lines after the "
     "last page break.",
     "5"},
    {K::kSearch, "start12 margin", F::kInteger, W::kAlways, "", "0: no limit",
     "When above 0, \"start pattern2\" must match within that many lines after the \"start "
     "pattern1\" line, or the block is abandoned.",
     "3"},
    {K::kSearch, "range pattern", F::kPattern, W::kAlways, "", "no range end",
     "A line matching it ends the item scans of a block (and the search for \"start "
     "pattern2\").",
     "MS\n\"END OF STREAM\""},
    {K::kSearch, "skip range pattern", F::kPattern, W::kAlways, "", "every range line ends",
     "A \"range pattern\" line that also matches it does not end the range.",
     "MS\n\"END OF STREAM LIST\""},
    {K::kSearch, "object name", F::kNameTemplate, W::kAlways, "", "an empty name",
     "Expanded into the name of each output item.", "\"P-\"\n_ID"},
    {K::kSearch, "parent", F::kTextList, W::kAlways, "skip|other|item|substitute",
     "the item joins `_other_object_`",
     "How each output item is linked to a parent: a parent name template, optionally after a "
     "first line \"skip\", \"other\", \"item\" or \"substitute\"; the single word \"skip\" links "
     "nothing.",
     "\"Streams\""},
    {K::kSearch, "parent reference slot", F::kText, W::kAlways, "", "nothing is appended",
     "The slot of the parent object to which each item's name is appended.", "stream names"},
    {K::kSearch, "search object", F::kTextList, W::kAlways, "", "no data search",
     "\"first\" and \"all\" searches: the search item objects, run in list order. \"table\" "
     "searches: the table search objects, or \"item model dependent\" and an object with one "
     "list per item model.",
     "stream_temperature\nstream_pressure"},
    {K::kSearch, "stop pattern1", F::kPattern, W::kAlways, "", "the block runs to the next start",
     "A line that ends the scans of a block; an \"all\" search seeks its next block after it.",
     "MS\n\"END OF STREAM\""},
    {K::kSearch, "stop pattern1a", F::kPattern, W::kAlways, "", "no further stop",
     "A further stop line, not applied while the start lines are sought.", "MS\n\"TOTAL\""},
    {K::kSearch, "stop pattern2", F::kPattern, W::kAlways, "", "the report's end",
     "A line that ends the search as the end of the report does.", "MS\n\"END OF REPORT\""},
    {K::kSearch, "skip start1", F::kPattern, W::kAlways, "", "no start line is passed over",
     "A \"start pattern1\" line that also matches it is passed over.",
     "MS\n\"STREAM:\"\nMS\n\"TOTAL\""},
    {K::kSearch, "skip start2", F::kPattern, W::kAlways, "", "no start line is passed over",
     "The same for \"start pattern2\".", "MS\n\"(CONTINUED)\""},
    {K::kSearch, "skip stop1", F::kPattern, W::kAlways, "", "every stop line stops",
     "A \"stop pattern1\" line that also matches it does not stop the scan.",
     "MS\n\"END OF STREAM LIST\""},
    {K::kSearch, "skip stop1a", F::kPattern, W::kAlways, "", "every stop line stops",
     "The same for \"stop pattern1a\".", "MS\n\"TOTAL FLOW\""},
    {K::kSearch, "skip stop2", F::kPattern, W::kAlways, "", "every stop line stops",
     "The same for \"stop pattern2\".", "MS\n\"END OF REPORT PAGE\""},
    {K::kSearch, "slots object", F::kText, W::kAlways, "", "no slots are written",
     "The object that maps variables into the slots of each output item: one slot per output "
     "slot, whose lines are pieces (`#VAR` a value, `&VAR` and `&&\"text\"` joined into one "
     "line, anything else a literal). \"item model dependent\" and an object name on a second "
     "line choose the slots object by each item's \"ITEM MODEL\".",
     "stream_slots"},
    {K::kSearch, "mapping type", F::kText, W::kAlways, "", "slot names stay as they are",
     "An object whose non-empty slots rename output slots: slot name → new name.",
     "stream_mapping"},
    {K::kSearch, "ITEM MODEL", F::kText, W::kAlways, "", "no \"ITEM MODEL\" slot",
     "Written into the \"ITEM MODEL\" slot of each output item and shown in the status lines.",
     "STREAM"},
    {K::kSearch, "units object", F::kText, W::kAlways, "", "no units are collected",
     "An object whose slot names are units (kg/h) or variables holding units (#FLOWUNIT); the "
     "load collects them into `_units_object_`.",
     "stream_units"},
    {K::kSearch, "restart type", F::kKeywordOpen, W::kAlways, "_next_line_restart_",
     "the next block is sought after the stop line",
     "\"_next_line_restart_\": after a block is saved, the next one is sought from the line after "
     "its start lines.",
     "_next_line_restart_"},
    {K::kSearch, "overwrite variables", F::kKeywordOpen, W::kAlways, "yes", "values are appended",
     "\"yes\": the items of a \"first\" or \"all\" search are saved replacing slot values "
     "instead of appending lines to them.",
     "yes"},
    {K::kSearch, "variable object", F::kText, W::kAlways, "_object_in_memory_",
     "an object with an empty name",
     "\"_object_in_memory_\" keeps the captured variables in memory (cleared after each saved "
     "block); any other text names the specification object that holds them across blocks "
     "and searches.",
     "_object_in_memory_"},

    // Search objects, table searches only.
    {K::kSearch, "table start", F::kPatternTemplate, W::kTableSearch, "", "none",
     "The table's first line; may refer to #STREAM and #EQUIP as _STREAM and _EQUIP.",
     "MS\n\"STREAM\"\nMS\n\"NAME\""},
    {K::kSearch, "pre table start", F::kPatternTemplate, W::kTableSearch, "", "none",
     "When set, a line that must be found before \"table start\".", "MS\n\"STREAM SUMMARY\""},
    {K::kSearch, "table stop", F::kPattern, W::kTableSearch, "", "none",
     "The line that ends the table.", "EOL"},
    {K::kSearch, "table stop2", F::kPattern, W::kTableSearch, "", "none",
     "A second line that ends the table.", "MS\n\"TOTAL\""},
    {K::kSearch, "table stop mark", F::kPattern, W::kTableSearch, "", "none",
     "Table lines after a line matching it count towards the excess-line limits.", "MS\n\"----\""},
    {K::kSearch, "table flag", F::kKeywordOpen, W::kTableSearch, kTableFlags,
     "the label ranges stand", "How cells are aligned under their column labels.",
     "right justified"},
    {K::kSearch, "column delimiter", F::kText, W::kTableSearch, "", "none: the search fails",
     "The text between the column labels of the header line, in double quotes (quotes are "
     "added to a value given without them).",
     "\"  \""},
    {K::kSearch, "special type", F::kKeywordList, W::kAlways, kSearchSpecial, "none",
     "Keywords, one per line. Table searches: \"stream\" runs the table search once per stream "
     "of \"stream_list\", \"equipment\" once per item of \"_equipment_\", \"iterate\" once per "
     "table pass. Every search: \"no object name\" writes no \"object name\" slot; \"instance\" "
     "reads the instance slots.",
     "stream"},
    {K::kSearch, "table stop excess lines", F::kInteger, W::kTableSearch, "", "0",
     "Trailing lines removed from the table at a \"table stop\" line.", "1"},
    {K::kSearch, "table stop2 excess lines", F::kInteger, W::kTableSearch, "", "0",
     "The same at a \"table stop2\" line.", "1"},
    {K::kSearch, "top skip size", F::kInteger, W::kTableSearch, "", "0",
     "Table lines dropped at each page break inside the table (the page header).", "4"},
    {K::kSearch, "table start margin", F::kInteger, W::kTableSearch, "", "0",
     "The line limit of the \"continue_start\" and \"continue_stop1\" modes.", "10"},
    {K::kSearch, "table search mode", F::kKeywordOpen, W::kTableSearch, kTableModes,
     "each table is sought from the block's start",
     "\"continue\" seeks each table after the previous one; \"continue_start\" and "
     "\"continue_stop1\" also bound that search.",
     "continue"},
    {K::kSearch, "skip justify", F::kPattern, W::kTableSearch, "", "none",
     "Table lines left out when centred column bounds are adjusted.", "MS\n\"----\""},
    {K::kSearch, "skip justify2", F::kPattern, W::kTableSearch, "", "none", "The same.",
     "MS\n\"====\""},
    {K::kSearch, "stop justify", F::kPattern, W::kTableSearch, "", "none",
     "The table line at which that adjustment stops.", "MS\n\"TOTAL\""},
    {K::kSearch, "strict justify", F::kInteger, W::kTableSearch, "", "1",
     "How many leading columns of a centred table a line must reach to adjust the bounds "
     "(at least 1).",
     "2"},
    {K::kSearch, "justify correction", F::kInteger, W::kTableSearch, "", "0",
     "Added to the column bounds.", "-1"},
    {K::kSearch, "clear variables", F::kTextList, W::kTableSearch, "", "none",
     "In \"iterate\" searches, the variables deleted after each saved item.", "#TEMP\n#PRES"},

    // Search objects, instance searches only.
    {K::kSearch, "save instance variables", F::kTextList, W::kInstance, "", "none",
     "Variables whose values are carried from one instance to the next.", "#UNIT"},
    {K::kSearch, "start first instance", F::kPattern, W::kInstance, "", "none",
     "The line that opens the first instance of a block.", "MS\n\"TRAY\"\nMS\n\"1\""},
    {K::kSearch, "start next instance", F::kPattern, W::kInstance, "", "none",
     "The line that opens each further instance.", "MS\n\"TRAY\"\nMS\n#TRAY[N]"},
    {K::kSearch, "stop instance", F::kPattern, W::kInstance, "", "none",
     "The line that ends one instance.", "EOL"},
    {K::kSearch, "stop all instances", F::kPattern, W::kInstance, "", "none",
     "The line that ends the last instance.", "MS\n\"END OF COLUMN\""},
    {K::kSearch, "page instances only", F::kKeywordOpen, W::kInstance, "on", "off",
     "\"on\": a page break ends an instance.", "on"},
    {K::kSearch, "start instance rewind", F::kKeywordOpen, W::kInstance, "on", "off",
     "\"on\": the line that opened an instance is read again by its item scans.", "on"},

    // Search items.
    {K::kSearchItem, "search pattern", F::kPatternTemplate, W::kAlways, "", "none",
     "The line whose captures give values; elements `_VAR` are replaced by the quoted value of "
     "#VAR first.",
     "MS\n\"TEMPERATURE\"\nMS\n#TUNIT[T]\nMS\n#TEMP[N]"},
    {K::kSearchItem, "start pattern", F::kPattern, W::kAlways, "", "the item starts at the block",
     "When set, the item's scan begins after a line matching it.", "MS\n\"COMPOSITION\""},
    {K::kSearchItem, "stop pattern", F::kPattern, W::kAlways, "", "none",
     "A line that ends the item's scan and its list.", "EOL"},
    {K::kSearchItem, "special type", F::kKeywordOpen, W::kAlways, kItemSpecial,
     "the first matching line only",
     "\"continue\" takes every matching line up to the stop; the scroll kinds read a list after "
     "the matching line: \"scroll\" and \"scroll continue\" append each list line's values, "
     "\"scroll last\" and \"scroll line num\" keep the last.",
     "scroll"},
    {K::kSearchItem, "scroll pattern", F::kPattern, W::kScrollItem, "", "one list line is read",
     "The pattern of a list line.", "MS\n#COMP[ETN]\nMS\n#FRAC[N]"},
    {K::kSearchItem, "alternate scroll", F::kPattern, W::kScrollItem, "", "none",
     "Tried on a list line that does not match \"scroll pattern\".", "MS\n#COMP[T]\nMS\n\"-\""},
    {K::kSearchItem, "stop scroll", F::kPattern, W::kScrollItem, "", "none",
     "A line that ends the list.", "MS\n\"TOTAL\""},
    {K::kSearchItem, "top skip size", F::kInteger, W::kScrollItem, "", "0",
     "At a page break inside the list, the lines skipped (the page header).", "3"},
    {K::kSearchItem, "scroll line num", F::kInteger, W::kScrollItem, "", "0",
     "For \"scroll line num\": the number of list lines read.", "4"},

    // Table search objects.
    {K::kTableSearch, "search type", F::kKeyword, W::kAlways, kTableTypes,
     "none: the object is passed over with an error entry",
     "\"simple\" reads one cell; \"scroll\" and \"scroll line num\" a cell from each of a run of "
     "lines; \"nested\" and \"nested_embeded\" label/value rows into child objects.",
     "simple"},
    {K::kTableSearch, "column label", F::kText, W::kAlways, "", "none",
     "The label of the column whose cells are read; in stream and equipment searches `_STREAM` "
     "and `_EQUIP` name the current item's column.",
     "FEED"},
    {K::kTableSearch, "column number", F::kInteger, W::kAlways, "", "the label decides",
     "The column's index from 0 (the leftmost); wins over \"column label\".", "2"},
    {K::kTableSearch, "scroll pattern", F::kPattern, W::kScrolling, "", "none",
     "Every scrolled line must match it.", "MS\nT\nMS\nN"},
    {K::kTableSearch, "scroll cell pattern", F::kPattern, W::kScrolling, "", "none",
     "The cell of every scrolled line must match it.", "MS\n#FLOW[N]"},
    {K::kTableSearch, "scroll line num", F::kInteger, W::kScrolling, "", "0",
     "The number of lines a \"scroll line num\" search reads.", "5"},
    {K::kTableSearch, "search refiner objects", F::kTextList, W::kSimple, "", "none",
     "Refiner objects that move to other cells relative to the found line.", "flow_refiner"},
    {K::kTableSearch, "stop refiner pattern", F::kPattern, W::kSimple, "", "none",
     "Bounds the lines the refiners may reach.", "MS\n\"TOTAL\""},
    {K::kTableSearch, "search pattern", F::kPattern, W::kCells, "", "none",
     "The table line to find.", "MS\n\"TEMPERATURE\""},
    {K::kTableSearch, "cell pattern", F::kPattern, W::kCells, "", "none",
     "The cell of the found line must match it; its captures give the values.", "MS\n#TEMP[N]"},
    {K::kTableSearch, "start pattern", F::kPattern, W::kAlways, "", "none",
     "Simple and scroll: a line passed before the search pattern is sought; nested: the line "
     "that opens a block.",
     "MS\n\"PROPERTIES\""},
    {K::kTableSearch, "stop pattern", F::kPattern, W::kAlways, "", "none",
     "Scroll: ends the scrolling; nested: ends a block.", "EOL"},
    {K::kTableSearch, "child object", F::kNameTemplate, W::kNested, "", "none",
     "The object that receives the label/value pairs of a block.", "_EQUIP\n\"-internals\""},
    {K::kTableSearch, "child reference", F::kNameTemplate, W::kNested, "", "none",
     "The slot of the owning object that receives the child object's name.", "\"internals\""},
    {K::kTableSearch, "skip nested pattern", F::kPattern, W::kNested, "", "none",
     "Table lines passed over.", "MS\n\"----\""},
    {K::kTableSearch, "skip nested pattern2", F::kPattern, W::kNested, "", "none",
     "Table lines passed over.", "EOL"},
    {K::kTableSearch, "slot suffix", F::kNameTemplate, W::kNested, "", "none",
     "A text appended to every slot name made from a label.", "\" (design)\""},
    {K::kTableSearch, "nested label filter", F::kPattern, W::kNested, "", "the whole label cell",
     "Applied to the label cell; its capture #NESTED_LABEL_VAR becomes the label.",
     "MS\n#NESTED_LABEL_VAR[ET]"},
    {K::kTableSearch, "nested cell filter", F::kPattern, W::kNested, "", "the whole value cell",
     "The value cell must match it; its capture #NESTED_CELL_VAR becomes the value.",
     "MS\n#NESTED_CELL_VAR[N]"},
    {K::kTableSearch, "force nested pattern", F::kPattern, W::kNested, "", "every line is used",
     "Only lines that match it are used.", "MS\nT\nMS\nN"},
    {K::kTableSearch, "nested list reference", F::kText, W::kNested, "", "none",
     "In list format, the slot to which every value is appended.", "values"},
    {K::kTableSearch, "special nested format", F::kKeywordOpen, W::kNested, "list",
     "label/value slots",
     "\"list\" (any letter case) appends every value to \"nested list reference\".", "list"},
    {K::kTableSearch, "embeded object", F::kNameTemplate, W::kNestedEmbeded, "", "none",
     "The object that owns the child reference.", "_EQUIP"},
    {K::kTableSearch, "embeded item model", F::kText, W::kNestedEmbeded, "", "none",
     "The \"ITEM MODEL\" given to an embeded object when it is created.", "TRAY"},
    {K::kTableSearch, "embeded only first start pattern", F::kPattern, W::kNestedEmbeded, "",
     "none", "The start pattern of the first block after the embeded-only header.",
     "MS\n\"SECTION 1\""},
    {K::kTableSearch, "embeded only first object", F::kNameTemplate, W::kNestedEmbeded, "", "none",
     "The embeded object of that first block.", "_EQUIP"},
    {K::kTableSearch, "embeded only first child object", F::kNameTemplate, W::kNestedEmbeded, "",
     "none", "The child object of that first block.", "_EQUIP\n\"-1\""},

    // Refiner objects.
    {K::kRefiner, "column label", F::kText, W::kAlways, "", "none",
     "The label of the refined cell's column (not expanded).", "UNITS"},
    {K::kRefiner, "column number", F::kInteger, W::kAlways, "", "the label decides",
     "The refined cell's column index from 0.", "1"},
    {K::kRefiner, "line offset", F::kInteger, W::kAlways, "", "0",
     "Lines below the found line (0 or more).", "1"},
    {K::kRefiner, "cell pattern", F::kPattern, W::kAlways, "", "none",
     "The refined cell must match it; its captures give the values.", "MS\n#UNIT[ET]"},

    // _preview_patterns_
    {K::kPreviewPatterns, "start pattern", F::kPattern, W::kAlways, "", "the report's top",
     "Models are sought only below the first line matching it. Every other slot is a model: "
     "its name the model's, its value a pattern whose match shows the report holds it.",
     "MS\n\"UNIT OPERATIONS\""},
    {K::kPreviewPatterns, "stop pattern", F::kPattern, W::kAlways, "", "the report's end",
     "A model's search stops at the first line matching it.", "MS\n\"STREAM REPORT\""},
};

// Folds letter case so that nearest can compare texts without regard to it. The work is done byte
// by byte and the length stays the same, so in the default "C" locale A to Z change and the bytes
// of a multi-byte character are left as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower takes an int that must be EOF or fit an unsigned char. Where char is signed, a
  // byte above 127 would arrive as a negative number and the call would be undefined, hence the
  // inner cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Levenshtein distance: the fewest insertions, deletions and substitutions that turn `a` into `b`.
// Two swapped neighbours count as 2, so "tabel" to "table" gives 2. The full table of prefixes is
// reduced to one row, which needs b.size() + 1 cells of memory and a.size() times b.size() steps.
// Letter case counts here, so the caller lowers both texts first.
size_t edit_distance(std::string_view a, std::string_view b) {
  // After round i, row[j] holds the distance between the first i characters of `a` and the first j
  // of `b`. The extra cell is for the empty prefix of `b`, so row[0] exists even when `b` is
  // empty.
  std::vector<size_t> row(b.size() + 1);
  // The row for an empty prefix of `a`: reaching j characters of `b` from nothing takes j
  // insertions.
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  // Counting starts at 1 because i is a prefix length; the character that this round adds is a[i -
  // 1]. With an empty `a` the loop does not run and the starting row already holds the answer,
  // b.size().
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous round's row[0] before the next statement overwrites it. The first column
    // needs that old value as its upper-left neighbour.
    size_t diagonal = row[0];
    // Turning i characters of `a` into an empty text takes i deletions.
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saves the previous round's value of this cell. It is overwritten below, but the next
      // column still needs it as its upper-left neighbour.
      size_t up = row[j];
      // At this point row[j] is still from the previous round (delete a[i - 1]), row[j - 1] is
      // already from this one (insert b[j - 1]), and `diagonal` covers keeping or substituting the
      // character. For "ab" and "ac" the row goes from 0 1 2 to 1 0 1; the last cell of the second
      // round is then min(1 + 1, 1 + 1, 0 + 1) = 1, the substitution of b by c.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // This has to follow the minimum, which still uses the old `diagonal`. Moving it up would
      // make the substitution case read the cell above instead of the one to its upper left.
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The nearest of `candidates` to `word`, letter case ignored, when within a
// third of the word's length (at least 2 edits).
template <typename Range>
std::string_view nearest(const Range& candidates, std::string_view word) {
  // The word is lowered once, before the loop, while each candidate is lowered when its turn
  // comes. The length used for the limit below is in bytes.
  std::string w = lower(word);
  // Stays empty when no candidate comes within the limit, which is how callers learn that there is
  // nothing to suggest.
  std::string_view best;
  // The limit plus one, because the comparison in the loop is strict. A 5-letter word has 5 / 3 =
  // 1, raised to 2, so the start value is 3 and distances 0 to 2 pass; that is enough for "tabel"
  // to find "table". A 12-letter word has 12 / 3 = 4, so distances up to 4 pass. The explicit
  // size_t lets std::max accept the literal 2 beside an unsigned size.
  size_t best_distance = std::max<size_t>(2, w.size() / 3) + 1;
  for (std::string_view c : candidates) {
    // The lowered copy of the candidate is a temporary that lives until the end of this statement,
    // long enough for the view that edit_distance receives. The distance is a plain number, so
    // nothing refers to the copy afterwards.
    size_t d = edit_distance(w, lower(c));
    // Being strict, the test keeps the earliest candidate when two are equally near, so the order
    // of the table or of the keyword set decides ties. Each hit also tightens the limit for the
    // candidates that follow.
    if (d < best_distance) {
      // Stores the candidate itself, not its lowered copy: the result has the spelling to suggest,
      // such as "ITEM MODEL" for "item model", and does not point into a temporary.
      best = c;
      best_distance = d;
    }
  }
  return best;
}

// Cuts the text at each '|' and returns views into it without copying characters, so the pieces
// are valid as long as the caller's text is. "first|all|table" gives three pieces in that order.
// An empty text gives no pieces, a doubled bar gives an empty piece between its neighbours, and a
// bar at the very end adds nothing.
std::vector<std::string_view> split_keywords(std::string_view keywords) {
  std::vector<std::string_view> out;
  // `keywords` is the function's own copy of the view, so shortening it from the front leaves the
  // caller's view alone.
  while (!keywords.empty()) {
    size_t bar = keywords.find('|');
    // When no bar is left, `bar` is npos and substr takes everything that remains, so the last
    // keyword needs no separate case after the loop.
    out.push_back(keywords.substr(0, bar));
    // Leaving here is essential: npos + 1 wraps around to 0, so the next statement would remove
    // nothing and the loop would push the last keyword forever.
    if (bar == std::string_view::npos) break;
    // The added 1 drops the bar too. Without it the rest would begin with '|' and the next round
    // would find an empty keyword at position 0, again and again.
    keywords.remove_prefix(bar + 1);
  }
  return out;
}

}  // namespace

// The span refers to the static array itself and takes its length from it, so a new row is
// included without any count to update. It can be kept for the whole run of the program.
std::span<const SlotSpec> known_slots() { return kSlots; }

// Walks the table from the top and compares names exactly, letter case included; a name that is
// merely close goes to nearest_slot_name instead. The pointer leads into the static table, so it
// stays valid throughout the run and must not be deleted.
const SlotSpec* find_slot(ObjectKind kind, std::string_view name) {
  for (const SlotSpec& s : kSlots) {
    // The kind has to match as well because names are shared between kinds: "start pattern" exists
    // for search items, table search objects and `_preview_patterns_`, each with its own meaning.
    if (s.kind == kind && s.name == name) return &s;
  }
  // A null result does not always mean a mistake in the specification. For kPreviewPatterns the
  // table lists two patterns, while any other slot there names a model, so callers must treat that
  // kind separately.
  return nullptr;
}

// Limits the comparison to slots of one kind, so a name that is valid for another kind is not
// suggested as such. For a search object, "serach flag" has 11 letters and a limit of 3 edits;
// "search flag" is 2 edits away and is returned. A name that is already known comes back as
// itself, at distance 0.
std::string_view nearest_slot_name(ObjectKind kind, std::string_view name) {
  // Holds views, not copies of the names. The characters belong to string literals in the table,
  // so the returned view outlives this vector.
  std::vector<std::string_view> names;
  for (const SlotSpec& s : kSlots) {
    if (s.kind == kind) names.push_back(s.name);
  }
  return nearest(names, name);
}

// The result is a view into `keywords`, so the caller has to keep that text alive while using it;
// the vector of pieces is gone by then. Since letter case is ignored, "Table" against
// "first|all|table" gives "table" at distance 0 even though is_keyword rejects it. A result
// therefore does not show that the value was valid; call is_keyword for that.
std::string_view nearest_keyword(std::string_view keywords, std::string_view value) {
  return nearest(split_keywords(keywords), value);
}

// Compares the whole value with each piece, without folding case or trimming spaces: in
// "first|all|table", "all" is found but "All" and "all " are not. An empty keyword set has no
// pieces and so accepts nothing, which matters for slots that list no keywords: a false result
// there says nothing about the value.
bool is_keyword(std::string_view keywords, std::string_view value) {
  for (std::string_view k : split_keywords(keywords)) {
    if (k == value) return true;
  }
  return false;
}

// The two kinds that stand for one fixed object return that object's literal name, the others a
// descriptive phrase. The views refer to string literals and stay valid for the whole run.
std::string_view object_kind_name(ObjectKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when a kind is added to ObjectKind.
  switch (kind) {
    case ObjectKind::kGlobal: return "_global_spec_";
    case ObjectKind::kSearch: return "search object";
    case ObjectKind::kSearchItem: return "search item";
    case ObjectKind::kTableSearch: return "table search object";
    case ObjectKind::kRefiner: return "refiner object";
    case ObjectKind::kPreviewPatterns: return "_preview_patterns_";
  }
  // Reached when `kind` holds a number that matches no enumerator, for example after a cast from
  // an integer. Without this return such a value would run off the end of a function that must
  // return something, which is undefined.
  return "object";
}

}  // namespace kivra
