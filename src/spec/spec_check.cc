/*
 * Checks a mapping specification without running a load, asking the object files only for slots
 * and for the existence of objects, and returns its findings as text tied to an object and a slot.
 * One Checker looks at the global object, then follows the search list to each search and on to
 * the items, table search objects, refiners, slots objects and units objects it names. Slot names
 * and values are tested against the vocabulary as objects are met. Meanwhile each search gathers a
 * scope: the variables its patterns capture and the references that need them. References are
 * judged only after the last search, because searches can share objects and variables.
 */
#include "spec/spec_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/text_list.h"
#include "pattern/pattern_check.h"
#include "spec/search_def.h"
#include "spec/vocabulary.h"

namespace kivra {
namespace {

// Must stay equal to the name that read_search_object compares with, or the check would treat
// variables kept in memory as slots of a specification object.
constexpr std::string_view kInMemory = "_object_in_memory_";
// Variables the load itself sets: the stream and equipment loops and the
// filters of nested table searches.
constexpr std::string_view kBuiltinVariables[] = {"#STREAM", "#EQUIP", "#NESTED_LABEL_VAR",
                                                  "#NESTED_CELL_VAR"};

// Splits at newlines and keeps empty lines inside the text, so line positions stay meaningful:
// "a", an empty line and "b" give three entries. A final newline adds no entry, and an empty text
// gives none.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    // Without a closing newline end is the text size, so pos moves one past it and the loop stops.
    pos = end + 1;
  }
  return out;
}

// A variable reference of a template line: "_X..." names "#X...".
std::string reference_variable(std::string_view line, bool any_underscore) {
  // An empty result means no reference; a lone underscore names nothing.
  if (line.size() < 2 || line[0] != '_') return {};
  // "_TEMP" gives "#TEMP" in either mode, but "_temp" counts only with any_underscore, which the
  // search patterns of items use. Elsewhere a small letter after the underscore makes the line
  // plain text.
  if (!any_underscore && !(line[1] >= 'A' && line[1] <= 'Z')) return {};
  return "#" + std::string(line.substr(1));
}

// A reference that the search's captures must supply: where it was written.
struct Reference {
  std::string object, slot, variable;
};

// The state of one check: what has been looked at and what was found.
class Checker {
 public:
  // The object files are held by reference and must outlive the checker; the specification's path
  // is copied.
  Checker(ObjectFiles& files, std::string_view spec) : files_(files), spec_(spec) {}

  void run(std::string_view search_list) {
    check_fixed_object("_global_spec_", ObjectKind::kGlobal, nullptr);
    check_search_list(std::string(search_list));
    // Has to follow the whole walk: a variable missing from one search may be captured by a search
    // further down the list.
    report_unsupplied();
    // This object is optional, so its absence is no finding, unlike that of the global object.
    if (files_.object_exists(spec_, "_preview_patterns_")) check_preview();
  }

  // Moves the findings out, so it is meant to be called once, after run.
  std::vector<SpecFinding> take() { return std::move(findings_); }

 private:
  void add(std::string_view object, std::string_view slot, std::string message) {
    findings_.push_back({std::string(object), std::string(slot), std::move(message)});
  }

  // Callers that get here after an existence test simply return on false, since a missing object
  // already has its finding.
  bool read(std::string_view object, SlotList& slots) {
    return files_.read_slots(spec_, object, slots) == kSlotRead;
  }

  // Takes the first slot of that name. An absent slot and an empty one both give the empty text,
  // so callers cannot tell them apart.
  std::string slot_text(const SlotList& slots, std::string_view name) const {
    for (size_t i = 0; i < slots.names.size(); ++i) {
      if (slots.names[i] == name) return slots.texts[i];
    }
    return {};
  }

  // An object that a slot names must exist.
  bool require_object(std::string_view owner, std::string_view slot, std::string_view object,
                      std::string_view what) {
    // The finding goes to the slot where the name was written, not to the missing object, and the
    // result tells the caller whether there is anything to walk into.
    if (files_.object_exists(spec_, object)) return true;
    add(owner, slot, std::string(what) + " \"" + std::string(object) + "\" does not exist");
    return false;
  }

  // Checks the slot names and values of an object of a fixed vocabulary.
  // `applies` says whether a known slot is read for this object (nullptr: all are).
  template <typename Applies>
  void check_slots(std::string_view object, ObjectKind kind, const SlotList& slots,
                   Applies applies) {
    // Each slot ends in one of three ways: an unknown name is reported, a known slot that this
    // object does not use is reported with the reason, or the value is checked. A slot that is not
    // read never has its value checked.
    for (size_t i = 0; i < slots.names.size(); ++i) {
      const std::string& name = slots.names[i];
      const SlotSpec* spec = find_slot(kind, name);
      if (spec == nullptr) {
        // Models have free names; check_preview tests their patterns itself.
        if (kind == ObjectKind::kPreviewPatterns) continue;  // a model
        std::string message = "not a slot of a " + std::string(object_kind_name(kind));
        std::string_view near = nearest_slot_name(kind, name);
        if (!near.empty()) message += "; did you mean \"" + std::string(near) + "\"?";
        add(object, name, message);
        continue;
      }
      std::string why;
      // The callback fills `why` only when it returns false.
      if (!applies(*spec, why)) {
        add(object, name, "not read: " + why);
        continue;
      }
      check_value(object, *spec, slots.texts[i]);
    }
  }

  void check_value(std::string_view object, const SlotSpec& spec, const std::string& value) {
    switch (spec.form) {
      case SlotForm::kPattern:
      case SlotForm::kPatternTemplate:
        // One pattern can give several findings. Elements are counted from 0 in the problem and
        // from 1 in the message, so p.element 0 is shown as "element 1".
        for (const PatternProblem& p : pattern_problems(value)) {
          add(object, spec.name,
              "element " + std::to_string(p.element + 1) + " \"" + p.text + "\": " + p.message);
        }
        break;
      case SlotForm::kKeyword:
        if (!is_keyword(spec.keywords, value)) {
          std::string message = value.empty() ? std::string("empty") : "\"" + value + "\" is not";
          message += " one of its keywords";
          add_keyword_hint(message, spec, value);
          add(object, spec.name, message);
        }
        break;
      case SlotForm::kKeywordList:
        for (const std::string& item : lines_of(value)) {
          // Empty lines are passed over, and each wrong line gets its own finding: two wrong lines
          // out of three give two.
          if (item.empty() || is_keyword(spec.keywords, item)) continue;
          std::string message = "\"" + item + "\" is not one of its keywords";
          add_keyword_hint(message, spec, item);
          add(object, spec.name, message);
        }
        break;
      case SlotForm::kKeywordOpen: {
        // Any text is allowed; only a near miss of a keyword is a likely mistake.
        if (value.empty() || is_keyword(spec.keywords, value)) break;
        // An empty result means that no keyword resembles the value, which then passes as free
        // text without a finding.
        std::string_view near = nearest_keyword(spec.keywords, value);
        if (spec.name == "special nested format" && !near.empty() &&
            trim_view(value).size() == value.size() && value.size() == near.size()) {
          break;  // "list" is taken in any letter case
        }
        if (!near.empty()) {
          add(object, spec.name,
              "\"" + value + "\" has no effect; did you mean \"" + std::string(near) + "\"?");
        }
        break;
      }
      // Name templates and other forms have no check of their own here; the references inside
      // templates are gathered by the walk of each search.
      default: break;
    }
  }

  // Suggests the nearest keyword, or lists them all when none is near. The vocabulary separates
  // keywords with '|', so "a|b" is shown as "(a,b)"; the replacement works on a copy.
  void add_keyword_hint(std::string& message, const SlotSpec& spec, std::string_view value) {
    std::string_view near = nearest_keyword(spec.keywords, value);
    if (!near.empty()) {
      message += "; did you mean \"" + std::string(near) + "\"?";
    } else {
      std::string list(spec.keywords);
      std::replace(list.begin(), list.end(), '|', ',');
      message += " (" + list + ")";
    }
  }

  void check_fixed_object(std::string_view object, ObjectKind kind, SlotList* out) {
    SlotList slots;
    if (!read(object, slots)) {
      // The empty slot name marks a finding about the object as a whole, and format_finding then
      // leaves the slot part out.
      add(object, "", "the object does not exist");
      return;
    }
    check_slots(object, kind, slots, [](const SlotSpec&, std::string&) { return true; });
    if (out != nullptr) *out = std::move(slots);
  }

  void check_search_list(const std::string& list) {
    SlotList entries;
    if (!read(list, entries)) {
      add(list, "", "the search list object does not exist");
      return;
    }
    for (size_t i = 0; i < entries.names.size(); ++i) {
      // The slot's text names the search; the slot's own name serves only to say where a finding
      // belongs.
      const std::string& search = entries.texts[i];
      if (search.empty()) {
        add(list, entries.names[i], "the search list entry names no search object");
      } else if (require_object(list, entries.names[i], search, "search object")) {
        check_search(search);
      }
    }
  }

  // The slot `name` stands for: itself, or the known slot it misspells. A
  // misspelt slot is reported once; its captures still count, so that the
  // variables it would have captured are not reported as well.
  static const SlotSpec* known_or_near(ObjectKind kind, std::string_view name) {
    if (const SlotSpec* s = find_slot(kind, name)) return s;
    std::string_view near = nearest_slot_name(kind, name);
    // With no near name the result is null, and callers pass over the slot: it then supplies no
    // captures and makes no references.
    return near.empty() ? nullptr : find_slot(kind, near);
  }

  // Everything one search reaches, with the variables its patterns capture.
  struct SearchScope {
    // Compared whole with Reference::variable, which begins with '#', so the names must be in that
    // form and in the same letter case.
    std::set<std::string> captured;
    // Kept even when the variable is already captured; the verdict is left to report_unsupplied.
    std::vector<Reference> references;
    bool in_memory = true;
    std::string variable_object;
  };

  void capture_from(SearchScope& scope, std::string_view pattern) {
    for (std::string& name : pattern_capture_names(pattern)) scope.captured.insert(std::move(name));
  }

  void refer(SearchScope& scope, std::string_view object, std::string_view slot,
             std::string_view text, bool any_underscore) {
    // Each line is trimmed before the test, so an indented reference counts too. Lines that are
    // not references are dropped here.
    for (const std::string& line : lines_of(text)) {
      std::string v = reference_variable(trim_view(line), any_underscore);
      if (!v.empty()) scope.references.push_back({std::string(object), std::string(slot), v});
    }
  }

  void check_search(const std::string& name) {
    // One set serves several kinds of object, so the key starts with the kind; an object used both
    // as a search and as an item is still checked in each role. A search listed twice is walked
    // once and adds one scope.
    if (!checked_.insert("search\n" + name).second) return;
    SlotList slots;
    if (!read(name, slots)) return;
    const std::string flag = slot_text(slots, "search flag");
    const bool table = flag == "table";
    bool instance = false;
    // "special type" is a list, so "instance" may stand on any of its lines. The reader of search
    // objects derives its instance mode from the same slot.
    for (const std::string& item : lines_of(slot_text(slots, "special type"))) {
      if (item == "instance") instance = true;
    }
    // Mirrors what read_search_object does: table slots are read only for the flag "table" and
    // instance slots only in instance mode, so a value elsewhere would have no effect on the load.
    check_slots(name, ObjectKind::kSearch, slots, [&](const SlotSpec& s, std::string& why) {
      if (s.when == SlotWhen::kTableSearch && !table) {
        why = "read only by table searches (\"search flag\" \"table\")";
        return false;
      }
      if (s.when == SlotWhen::kInstance && !instance) {
        why = "read only when \"special type\" holds \"instance\"";
        return false;
      }
      return true;
    });

    SearchScope scope;
    std::string vo = slot_text(slots, "variable object");
    scope.in_memory = vo == kInMemory;
    scope.variable_object = vo;
    for (size_t i = 0; i < slots.names.size(); ++i) {
      const SlotSpec* s = known_or_near(ObjectKind::kSearch, slots.names[i]);
      if (s == nullptr) continue;
      // A pattern template passes both tests: it supplies the variables it captures and needs
      // those it refers to. Patterns only supply and name templates only need.
      if (s->form == SlotForm::kPattern || s->form == SlotForm::kPatternTemplate) {
        capture_from(scope, slots.texts[i]);
      }
      if (s->form == SlotForm::kNameTemplate || s->form == SlotForm::kPatternTemplate) {
        // Records the vocabulary's name of the slot, which differs from the written one when the
        // slot is misspelt.
        refer(scope, name, s->name, slots.texts[i], false);
      }
    }
    // Handled apart from the loop above because the first line may be a keyword instead of a name.
    std::vector<std::string> parent = lines_of(slot_text(slots, "parent"));
    if (!parent.empty()) {
      static const std::set<std::string> kParentKeywords = {"skip", "other", "item", "substitute"};
      size_t from = kParentKeywords.count(parent[0]) ? 1 : 0;
      for (size_t i = from; i < parent.size(); ++i) {
        std::string v = reference_variable(trim_view(parent[i]), false);
        if (!v.empty()) scope.references.push_back({name, "parent", v});
      }
    }

    const std::string items = slot_text(slots, "search object");
    // The same slot means two things: table searches name table search objects in it, possibly in
    // the item-model form, and other searches list their search items.
    if (table) {
      for (const std::string& t : list_or_model_form(name, "search object", items)) {
        check_table_search_object(name, t, scope);
      }
    } else {
      for (const std::string& item : lines_of(items)) {
        if (item.empty()) continue;
        if (require_object(name, "search object", item, "search item")) {
          check_search_item(item, scope);
        }
      }
    }
    for (const std::string& so :
         list_or_model_form(name, "slots object", slot_text(slots, "slots object"))) {
      check_slots_object(so, scope);
    }
    for (std::string_view other : {"mapping type", "units object"}) {
      std::string target = slot_text(slots, other);
      if (!target.empty()) require_object(name, other, target, "object");
    }
    std::string units = slot_text(slots, "units object");
    // The loop above has already reported a missing object; this test only decides whether to walk
    // into it.
    if (!units.empty() && files_.object_exists(spec_, units)) check_units_object(units, scope);
    // Stored only when complete. report_unsupplied later keeps pointers to the references inside,
    // so no scope may be added while it runs.
    scopes_.push_back(std::move(scope));
  }

  // The objects a list slot names: its lines, or in the item-model form the
  // values of the object on its second line.
  std::vector<std::string> list_or_model_form(std::string_view owner, std::string_view slot,
                                              const std::string& text) {
    std::vector<std::string> out;
    if (!is_item_model_form(text)) {
      // A plain "slots object" is one name, so its whole text is looked up at once, whereas the
      // other list is taken line by line.
      if (slot == "slots object") {
        if (!text.empty() && require_object(owner, slot, text, "slots object")) out.push_back(text);
        return out;
      }
      for (const std::string& line : lines_of(text)) {
        if (line.empty()) continue;
        if (require_object(owner, slot, line, "table search object")) out.push_back(line);
      }
      return out;
    }
    std::vector<std::string> lines = lines_of(text);
    // The name must be on the very next line: an empty second line is reported even if a third
    // line holds a name.
    if (lines.size() < 2 || lines[1].empty()) {
      add(owner, slot, "\"item model dependent\" needs the name of an object on its second line");
      return out;
    }
    SlotList models;
    if (!read(lines[1], models)) {
      add(owner, slot, "object \"" + lines[1] + "\" does not exist");
      return out;
    }
    // Each slot stands for one item model and its text may list several objects. The targets of
    // all models are returned together, so the caller's scope gathers captures and references from
    // every model.
    for (size_t i = 0; i < models.names.size(); ++i) {
      for (const std::string& target : lines_of(models.texts[i])) {
        if (target.empty()) continue;
        if (files_.object_exists(spec_, target)) {
          out.push_back(target);
        } else {
          // Reported on the model's slot, where the wrong name is written, rather than on the
          // search that led here.
          add(lines[1], models.names[i], "object \"" + target + "\" does not exist");
        }
      }
    }
    return out;
  }

  void check_search_item(const std::string& item, SearchScope& scope) {
    SlotList slots;
    if (!read(item, slots)) return;
    std::string kind = slot_text(slots, "special type");
    // The same four kinds for which the load reads the scroll slots of an item; the two lists must
    // change together.
    bool scroll = kind == "scroll" || kind == "scroll last" || kind == "scroll line num" ||
                  kind == "scroll continue";
    // An item shared by several searches has its slots reported once, but the loop below runs each
    // time, so every one of those searches gets the captures and references.
    if (checked_.insert("item\n" + item).second) {
      check_slots(item, ObjectKind::kSearchItem, slots, [&](const SlotSpec& s, std::string& why) {
        if (s.when == SlotWhen::kScrollItem && !scroll) {
          why = "read only when \"special type\" is a scroll kind";
          return false;
        }
        return true;
      });
    }
    for (size_t i = 0; i < slots.names.size(); ++i) {
      const SlotSpec* s = known_or_near(ObjectKind::kSearchItem, slots.names[i]);
      if (s == nullptr || (s->form != SlotForm::kPattern && s->form != SlotForm::kPatternTemplate))
        continue;
      capture_from(scope, slots.texts[i]);
      // Only this slot of an item makes references, and here a small letter after the underscore
      // is accepted: "_temp" needs "#temp".
      if (s->name == "search pattern") refer(scope, item, s->name, slots.texts[i], true);
    }
  }

  // Tells whether a table search object of this type uses a slot. Cell slots serve both simple and
  // scrolling types. "nested_embeded" uses the nested slots and its own, while "nested" uses only
  // the former. Conditions not listed count as read for any type.
  static bool read_for_type(const SlotSpec& s, const std::string& type) {
    bool scrolling = type == "scroll" || type == "scroll line num";
    bool nested = type == "nested" || type == "nested_embeded";
    switch (s.when) {
      case SlotWhen::kSimple: return type == "simple";
      case SlotWhen::kScrolling: return scrolling;
      case SlotWhen::kCells: return type == "simple" || scrolling;
      case SlotWhen::kNested: return nested;
      case SlotWhen::kNestedEmbeded: return type == "nested_embeded";
      default: return true;
    }
  }

  void check_table_search_object(std::string_view search, const std::string& name,
                                 SearchScope& scope) {
    SlotList slots;
    if (!read(name, slots)) return;
    const std::string type = slot_text(slots, "search type");
    // The vocabulary must keep a "search type" entry for table search objects, since the result of
    // find_slot is used directly.
    const bool valid =
        is_keyword(find_slot(ObjectKind::kTableSearch, "search type")->keywords, type);
    if (checked_.insert("table\n" + name).second) {
      check_slots(name, ObjectKind::kTableSearch, slots, [&](const SlotSpec& s, std::string& why) {
        // With an invalid type no slot can be called unused, so the remaining slots are checked by
        // value instead of each being reported as not read.
        if (!valid || read_for_type(s, type)) return true;
        why = "not read for \"search type\" \"" + type + "\"";
        return false;
      });
    }
    (void)search;
    // Runs for every search that reaches the object, outside the once-only test above, because
    // captures and references belong to the scope of each search.
    for (size_t i = 0; i < slots.names.size(); ++i) {
      const SlotSpec* s = known_or_near(ObjectKind::kTableSearch, slots.names[i]);
      if (s == nullptr) continue;
      if (s->form == SlotForm::kPattern) capture_from(scope, slots.texts[i]);
      if (s->form == SlotForm::kNameTemplate) refer(scope, name, s->name, slots.texts[i], false);
    }
    if (type == "simple" || !valid) {  // an invalid type is reported once, above
      for (const std::string& r : lines_of(slot_text(slots, "search refiner objects"))) {
        if (r.empty() || !require_object(name, "search refiner objects", r, "refiner object"))
          continue;
        SlotList refiner;
        if (!read(r, refiner)) continue;
        // The refiner's slots are reported once, but its captures below are added for each search
        // that uses it.
        if (checked_.insert("refiner\n" + r).second) {
          check_slots(r, ObjectKind::kRefiner, refiner,
                      [](const SlotSpec&, std::string&) { return true; });
        }
        // Among a refiner's slots only the cell pattern adds captures.
        capture_from(scope, slot_text(refiner, "cell pattern"));
      }
    }
  }

  // Slot names are not checked, as no vocabulary is applied to a slots object; only its values are
  // searched for variables.
  void check_slots_object(const std::string& name, SearchScope& scope) {
    SlotList slots;
    if (!read(name, slots)) return;
    for (size_t i = 0; i < slots.names.size(); ++i) {
      for (const std::string& piece : lines_of(slots.texts[i])) {
        std::string p(trim_view(piece));
        // A piece "#TEMP" refers to that variable as it stands, and "&TEMP" refers to "#TEMP" as
        // well. A piece that begins with "&&" is not a reference, and a lone "#" or "&" is too
        // short to be one.
        if (p.size() >= 2 && p[0] == '#') {
          scope.references.push_back({name, slots.names[i], p});
        } else if (p.size() >= 2 && p[0] == '&' && p[1] != '&') {
          scope.references.push_back({name, slots.names[i], "#" + p.substr(1)});
        }
      }
    }
  }

  void check_units_object(const std::string& name, SearchScope& scope) {
    SlotList slots;
    if (!read(name, slots)) return;
    for (const std::string& unit : slots.names) {
      // In a units object the slot's name is the variable, so the same text serves as slot and as
      // variable; the slot's value is not looked at.
      if (unit.size() >= 2 && unit[0] == '#') scope.references.push_back({name, unit, unit});
    }
  }

  // A reference is supplied when a search that reaches its object captures
  // the variable. Objects reached by several searches (shared slots or units
  // objects) need it from one of them; variables kept in a named variable
  // object may come from any search that keeps them there, or be in it already.
  void report_unsupplied() {
    // Captures of all searches that keep their variables in the same named object, joined before
    // any reference is judged so that the order of the searches does not matter. Searches in
    // memory stay out: only their own captures count for them.
    std::map<std::string, std::set<std::string>> by_variable_object;
    for (const SearchScope& s : scopes_) {
      if (!s.in_memory)
        by_variable_object[s.variable_object].insert(s.captured.begin(), s.captured.end());
    }
    // Points into scopes_, which must not change before the findings are written.
    std::map<std::string, std::vector<const Reference*>> refs;  // key: object, slot, variable
    std::map<std::string, bool> supplied;
    // Keeps the order in which references were first met; walking the map instead would sort the
    // findings by key.
    std::vector<std::string> order;
    for (const SearchScope& s : scopes_) {
      for (const Reference& r : s.references) {
        std::string key = r.object + "\n" + r.slot + "\n" + r.variable;
        bool ok = s.captured.count(r.variable) > 0 || is_builtin(r.variable);
        // The last resort of a search with a named variable object: a capture by another search
        // that uses the same object, or a slot of that name already stored in it.
        if (!ok && !s.in_memory) {
          ok = by_variable_object[s.variable_object].count(r.variable) > 0 ||
               files_.slot_exists(spec_, s.variable_object, r.variable);
        }
        auto [it, fresh] = supplied.emplace(key, ok);
        // One supplying search is enough. If searches A and B share a slots object that needs "#P"
        // and only B captures it, A enters false and B turns it true, so nothing is reported.
        if (!fresh) it->second = it->second || ok;
        // Only the first occurrence is kept, so one missing variable gives one finding per slot,
        // however many lines or searches refer to it.
        if (fresh) {
          refs[key].push_back(&r);
          order.push_back(key);
        }
      }
    }
    for (const std::string& key : order) {
      if (supplied[key]) continue;
      const Reference& r = *refs[key].front();
      add(r.object, r.slot,
          "refers to the variable " + r.variable + ", which no pattern of the search captures");
    }
  }

  static bool is_builtin(const std::string& variable) {
    return std::find(std::begin(kBuiltinVariables), std::end(kBuiltinVariables), variable) !=
           std::end(kBuiltinVariables);
  }

  void check_preview() {
    SlotList slots;
    if (!read("_preview_patterns_", slots)) return;
    // Tests the known slots only and leaves the models to the loop below.
    check_slots("_preview_patterns_", ObjectKind::kPreviewPatterns, slots,
                [](const SlotSpec&, std::string&) { return true; });
    for (size_t i = 0; i < slots.names.size(); ++i) {
      // Already tested by check_slots; testing it again would report its problems twice.
      if (find_slot(ObjectKind::kPreviewPatterns, slots.names[i]) != nullptr) continue;
      for (const PatternProblem& p : pattern_problems(slots.texts[i])) {
        add("_preview_patterns_", slots.names[i],
            "element " + std::to_string(p.element + 1) + " \"" + p.text + "\": " + p.message);
      }
    }
    SlotList refs;
    // Optional as well: when it cannot be read nothing is reported. A text that is not empty must
    // name an existing object.
    if (read("_s_all_ims_ref_", refs)) {
      for (size_t i = 0; i < refs.names.size(); ++i) {
        if (!refs.texts[i].empty()) {
          require_object("_s_all_ims_ref_", refs.names[i], refs.texts[i], "object");
        }
      }
    }
  }

  ObjectFiles& files_;
  std::string spec_;
  // Keys are the kind, a newline and the object name. They hold back repeated findings on slots,
  // and for searches the repeated walk as well.
  std::set<std::string> checked_;
  std::vector<SearchScope> scopes_;
  // In the order found, so missing variables come after the findings of all searches and before
  // those of the preview patterns.
  std::vector<SpecFinding> findings_;
};

}  // namespace

// Uses a new Checker for each call, so nothing carries over between checks. An empty result means
// that no finding was made.
std::vector<SpecFinding> check_specification(ObjectFiles& files, std::string_view spec,
                                             std::string_view search_list) {
  Checker checker(files, spec);
  checker.run(search_list);
  return checker.take();
}

// Gives for example: object "A", slot "parent": message. With an empty slot it gives: object "A":
// message.
std::string format_finding(const SpecFinding& f) {
  std::string out = "object \"" + f.object + "\"";
  if (!f.slot.empty()) out += ", slot \"" + f.slot + "\"";
  return out + ": " + f.message;
}

}  // namespace kivra
