// The specification reference, written from the slot table so that the
// document and `kivra check` can never disagree.
#include <nlohmann/json.hpp>

#include "spec/vocabulary.h"

namespace kivra {
namespace {

// One section of the page. The kind picks the rows out of known_slots(); the two views point at
// string literals, so nothing here owns text.
struct KindSection {
  ObjectKind kind;
  std::string_view title;
  std::string_view intro;
};

// The page prints its sections in this order. A slot whose kind has no entry here is left out of
// the page without any message, so a new ObjectKind with slots needs an entry. Titles and intros
// go out as raw Markdown, and the marks they explain, such as *table* or *scroll*, have to agree
// with when_mark().
constexpr KindSection kSections[] = {
    {ObjectKind::kGlobal, "The global object `_global_spec_`",
     "Every specification holds one object `_global_spec_`: the files of a load and the "
     "settings that hold for all its searches."},
    {ObjectKind::kSearch, "Search objects",
     "A search object says where in the report a search's data lies (start, stop, skip and "
     "range patterns), how its lines are captured (search items, or table search objects), and "
     "how the captured values become output items. The slots marked *table* are read only "
     "when \"search flag\" is \"table\", those marked *instance* only when \"special type\" "
     "holds \"instance\"."},
    {ObjectKind::kSearchItem, "Search items",
     "A search item is named in the \"search object\" list of a \"first\" or \"all\" search. "
     "Within a block, each item scans for its \"search pattern\" and stores the captures of the "
     "line it finds. The slots marked *scroll* are read only for the scroll kinds of \"special "
     "type\"."},
    {ObjectKind::kTableSearch, "Table search objects",
     "A table search object is named in the \"search object\" list of a \"table\" search. It "
     "picks cells out of the table that the search found, by column label or number. Which "
     "slots are read depends on \"search type\" (marked in the table)."},
    {ObjectKind::kRefiner, "Refiner objects",
     "A refiner object is named in the \"search refiner objects\" of a \"simple\" table search "
     "object: it reads a further cell relative to the line the search pattern found."},
    {ObjectKind::kPreviewPatterns, "The preview object `_preview_patterns_`",
     "Read by a preview load (`kivra load --preview`): the simulator models a report may hold."},
};

constexpr std::string_view kHeader =
    "# Specification reference\n"
    "\n"
    "A mapping specification is an object file (write it as JSON and convert it with\n"
    "`kivra import`). This page lists every object the loader reads and every slot it reads\n"
    "there: the value's form, what an absent slot means, the meaning, and an example value as\n"
    "it is written in the JSON document (a list stands for a value of several lines). Keyword\n"
    "values are compared exactly, letter case included. `kivra check SPEC` reports slots that\n"
    "are not listed here for their kind of object, keyword values outside their set and\n"
    "malformed patterns.\n"
    "\n"
    "This page is written from the table the checker uses (`kivra reference` prints it).\n"
    "Line patterns are described in [pattern-language.md](pattern-language.md); how a load\n"
    "uses these objects in [how-a-load-runs.md](how-a-load-runs.md).\n";

// Written by hand, since these objects have no fixed slot names to list: a change in how they are
// read has to be carried over here. The rows do not pass through cell(), so a '|' inside a cell
// would need its own backslash. Each row spans several literals and only its last one ends the
// line.
constexpr std::string_view kFreeKinds =
    "## Objects whose slot names are yours\n"
    "\n"
    "| object | slot names | slot values | example |\n"
    "|---|---|---|---|\n"
    "| search list (`_s_all_`, or the one `--searches` names) | a label per search, run in "
    "slot order | the name of the search object | `\"1 streams\": \"stream_search\"` |\n"
    "| slots object (a search's \"slots object\") | the output slot names | pieces, one per "
    "line: `#VAR` a variable's value; `&VAR` and `&&\"text\"` joined into one line; anything "
    "else a literal line (a slot of literals only is not written). Two or more lines are "
    "appended as lines | `\"temperature\": \"#TEMP\"`, `\"label\": [\"&&\\\"T=\\\"\", "
    "\"&TEMP\"]` |\n"
    "| mapping object (a search's \"mapping type\") | output slot names | the new name; an "
    "empty value keeps the name | `\"temperature\": \"TEMP (C)\"` |\n"
    "| units object (a search's \"units object\") | unit names, or `#VAR` naming a variable "
    "that holds unit names | not used | `\"kg/h\": \"\"`, `\"#TUNIT\": \"\"` |\n"
    "| item-model object (the second line of \"item model dependent\") | item models | the "
    "slots object, or the list of table search objects, for items of that model | "
    "`\"PUMP\": \"pump_slots\"` |\n"
    "| variable object (a search's \"variable object\") | written by the load: one slot per "
    "variable | the variable's value | |\n"
    "| `_code_cross_reference_` (\"chemshare\" reports) | unit types as the unit calculation "
    "sequence prints them | the \"ITEM TYPE\" written for equipment items of that type (a type "
    "without a slot keeps its text) | `\"PUMP\": \"CENTRIFUGAL PUMP\"` |\n"
    "| `_ims_mandatory_` (preview) | the search objects every preview load runs first | not "
    "used | `\"case_search\": \"\"` |\n"
    "| `_s_all_ims_ref_` (preview) | one slot per model | an object whose slot names are "
    "that model's search objects | `\"PUMP\": \"pump_searches\"` |\n";

// The words for the keyword forms read on into the list that value_form() appends, as in: one of:
// "a", "b".
std::string_view form_name(SlotForm form) {
  switch (form) {
    case SlotForm::kText: return "text";
    case SlotForm::kPattern: return "line pattern";
    case SlotForm::kNameTemplate: return "name template";
    case SlotForm::kPatternTemplate: return "pattern template";
    case SlotForm::kTextList: return "text list";
    case SlotForm::kInteger: return "integer";
    case SlotForm::kKeyword: return "one of";
    case SlotForm::kKeywordList: return "any of";
    case SlotForm::kKeywordOpen: return "keyword";
  }
  // Reached only by a value outside the enumerators above. The switch has no default, so a
  // compiler can still warn about an enumerator without a case.
  return "text";
}

// Each mark starts with a blank because it is appended directly to the quoted slot name. The
// asterisks set it in italics.
std::string_view when_mark(SlotWhen when) {
  switch (when) {
    case SlotWhen::kAlways: return "";
    case SlotWhen::kTableSearch: return " *table*";
    case SlotWhen::kInstance: return " *instance*";
    case SlotWhen::kScrollItem: return " *scroll*";
    case SlotWhen::kSimple: return " *simple*";
    case SlotWhen::kScrolling: return " *scroll, scroll line num*";
    case SlotWhen::kCells: return " *simple, scroll, scroll line num*";
    case SlotWhen::kNested: return " *nested, nested_embeded*";
    case SlotWhen::kNestedEmbeded: return " *nested_embeded*";
  }
  return "";
}

// A table cell: '|' escaped so the row stays whole.
std::string cell(std::string_view text) {
  // The text "a|b" becomes "a\|b". Line breaks pass through unchanged and would end the row, so
  // the texts given here must be single lines.
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else
      out += c;
  }
  return out;
}

std::string value_form(const SlotSpec& s) {
  std::string out(form_name(s.form));
  // For the two plain text forms the keywords are not shown, even when the slot has some; the form
  // name stands alone.
  if (!s.keywords.empty() && s.form != SlotForm::kText && s.form != SlotForm::kTextList) {
    out += ": ";
    std::string_view k = s.keywords;
    bool first = true;
    // Keywords are stored in one string, parted by '|'. With "left|right" the first turn finds the
    // bar at 4, writes "left" and drops five characters; the second finds no bar, so substr takes
    // the whole rest, "right".
    while (true) {
      size_t bar = k.find('|');
      out += first ? "\"" : ", \"";
      out += k.substr(0, bar);
      out += "\"";
      first = false;
      // This has to come before the prefix is removed: npos + 1 wraps to 0, so nothing would be
      // dropped and the last keyword would repeat forever.
      if (bar == std::string_view::npos) break;
      k.remove_prefix(bar + 1);
    }
  }
  return out;
}

// The example as the JSON interchange writes it: a string, or a list of lines.
std::string example_json(std::string_view example) {
  // An example without a line break is a plain JSON string; dump() adds the quotes and escapes
  // what is inside. It throws on text that is not valid UTF-8.
  if (example.find('\n') == std::string_view::npos) {
    return nlohmann::json(std::string(example)).dump();
  }
  // An example of "a\nb" gives ["a","b"], and a line break at the very end adds an empty last
  // entry. dump() without an indent writes the array on one line, which keeps the table row whole.
  nlohmann::json lines = nlohmann::json::array();
  while (true) {
    size_t nl = example.find('\n');
    lines.push_back(std::string(example.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    example.remove_prefix(nl + 1);
  }
  return lines.dump();
}

}  // namespace

// Goes over the whole slot table once per section, so the rows of a section keep the order they
// have in known_slots().
std::string vocabulary_markdown() {
  std::string md(kHeader);
  for (const KindSection& section : kSections) {
    // The text before ends with a single line break, so this one makes the blank line above the
    // heading.
    md += "\n## ";
    md += section.title;
    md += "\n\n";
    md += section.intro;
    md += "\n\n| slot | value | when absent | meaning | example |\n|---|---|---|---|---|\n";
    for (const SlotSpec& s : known_slots()) {
      if (s.kind != section.kind) continue;
      // cell() is applied last on purpose. value_form() itself splits the keywords at '|', and a
      // backslash added before example_json() would be doubled by the JSON escaping.
      md += "| \"" + std::string(s.name) + "\"" + std::string(when_mark(s.when)) + " | " +
            cell(value_form(s)) + " | " + cell(s.default_text) + " | " + cell(s.meaning) + " | `" +
            cell(example_json(s.example)) + "` |\n";
    }
  }
  // Unlike the sections above, kFreeKinds does not begin with a line break, so the blank line
  // after the last table is added here.
  md += "\n";
  md += kFreeKinds;
  return md;
}

}  // namespace kivra
