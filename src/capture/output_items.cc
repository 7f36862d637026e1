// Output items: the variables gathered for one occurrence become an object of
// the output object file, named from the search's "object name", linked to
// its parent as the search's "parent" says, and given its slots through the
// search's slots object.
#include "capture/output_items.h"

#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "capture/slot_trace.h"
#include "capture/units.h"
#include "capture/variables.h"
#include "host/text_list.h"
#include "pattern/numbers.h"
#include "pattern/templates.h"

namespace kivra {
namespace {

constexpr std::string_view kOtherObject = "_other_object_";
constexpr std::string_view kParentObject = "_parent_object_";
constexpr std::string_view kSubstituteParentObject = "_substitute_parent_object_";
constexpr std::string_view kSubstitutePrefix = "__&&_substitute___";
constexpr size_t kMappedNameLimit = 99;

// Beyond this many distinct name templates in a search the others are
// expanded from their text each time.
constexpr size_t kNameTemplateLimit = 16;

// The parsed form of the name template `text`, made once for the search;
// null past kNameTemplateLimit.
const NameTemplate* name_template(CaptureRun& run, std::string_view text) {
  std::vector<NameTemplate>& templates = run.definitions.name_templates;
  for (const NameTemplate& t : templates) {
    if (same_text(t.source, text)) return &t;
  }
  if (templates.size() >= kNameTemplateLimit) return nullptr;
  parse_name_template(text, templates.emplace_back());
  return &templates.back();
}

std::string expand_name(CaptureRun& run, std::string_view text) {
  // While the variables are in memory a template is parsed once for the
  // search and its variables read by their hashes.
  if (run.object_in_memory) {
    if (const NameTemplate* t = name_template(run, text))
      return expand_name_template(*t, run.memory ? &*run.memory : nullptr);
  }
  // A text without references to variables expands to the same name at
  // every item, whatever the variables hold.
  const bool literal = !has_variable_reference(text);
  if (literal) {
    for (const auto& [from, to] : run.definitions.literal_names) {
      if (from == text) return to;
    }
  }
  std::string name(text);
  expand_pattern_template(run, run.variable_object, name, kTemplateNameMode);
  if (literal && run.definitions.literal_names.size() < 16)
    run.definitions.literal_names.emplace_back(std::string(text), name);
  return name;
}

void add_member(CaptureRun& run, std::string_view object, std::string_view member) {
  run.host.files->add_member(run.output_path, object, member);
}

// Writes a slot of a text; `name_template`, when given, is the name template
// the text was expanded from (for the load's trace).
void write_text(CaptureRun& run, std::string_view object, std::string_view slot,
                std::string_view text, char type, std::string_view name_template = {}) {
  run.host.files->write_slot(run.output_path, object, slot, type, text, 0);
  if (run.host.trace == nullptr) return;
  if (name_template.empty()) {
    trace_text_slot(run, object, slot, type, text);
  } else {
    trace_template_slot(run, object, slot, type, text, name_template);
  }
}

// Links the item to the parent named by the search's "parent" slot (not
// empty, not "skip") and makes the registrations its keyword asks for.
void link_to_parent(CaptureRun& run, const std::string& item_name) {
  const SearchDef& s = run.search;
  // The keyword and the rest as take_first_item would split the text.
  std::string_view keyword, rest;
  if (std::string_view all = s.parent; all.find_first_not_of('\n') != std::string_view::npos) {
    const size_t nl = all.find('\n');
    keyword = all.substr(0, nl);
    if (nl != std::string_view::npos) rest = all.substr(nl + 1);
  }
  std::string parent;
  if (keyword == "substitute") {
    parent = std::string(kSubstitutePrefix) + expand_name(run, rest);
  } else if (keyword == "skip" || keyword == "other" || keyword == "item") {
    parent = expand_name(run, rest);
  } else {
    parent = expand_name(run, s.parent);
  }
  run.host.files->create_object(run.output_path, parent);
  add_member(run, parent, item_name);
  if (keyword == "substitute") {
    add_member(run, kSubstituteParentObject, parent);
  } else if (keyword == "other") {
    add_member(run, kOtherObject, item_name);
  } else if (keyword == "item") {
    add_member(run, kOtherObject, parent);
    write_text(run, parent, "ITEM MODEL", s.item_model, kStoreReplace);
    write_text(run, parent, "object name", parent, kStoreReplace, rest);
  } else if (keyword != "skip") {
    add_member(run, kParentObject, parent);
  }
  if (!s.parent_reference_slot.empty())
    write_text(run, parent, s.parent_reference_slot, item_name, kStoreAppend, s.object_name);
}

// The slots object for this item: the search's "slots object", or in the
// item-model form the one named for the item's "ITEM MODEL", read into
// `object`.
const std::string& slots_object_for(CaptureRun& run, std::string_view item_name,
                                    std::string& object) {
  const std::string& slots = run.search.slots_object;
  if (!is_item_model_form(slots)) return slots;
  object.clear();
  std::string model;
  double number = 0;
  run.host.files->read_slot(run.output_path, item_name, "ITEM MODEL", model, number);
  if (model.empty()) return object;
  std::string rest = slots, line, table;
  take_first_item(rest, line);
  take_first_item(rest, table);
  run.host.files->read_slot(run.spec_path, table, model, object, number);
  return object;
}

// The trimmed value of the in-memory variable `name` (its
// NameValueList::hash_of `hash`) as a view into the store (empty when
// unknown); only while the run's variables are in memory.
[[gnu::always_inline]] inline std::string_view memory_variable_text(const CaptureRun& run,
                                                                    std::string_view name,
                                                                    uint32_t hash) {
  if (!run.memory) return {};
  const std::string* v = run.memory->get(name, hash);
  return v == nullptr ? std::string_view() : trim_view(*v);
}
std::string_view memory_variable_text(const CaptureRun& run, std::string_view name) {
  return memory_variable_text(run, name, NameValueList::hash_of(name));
}

// The value of the variable `name`, trimmed; false when the read failed.
bool variable_text(CaptureRun& run, std::string_view name, std::string& out) {
  if (run.object_in_memory) {
    // Taken from the store trimmed, without a copy of the whole value.
    out.assign(memory_variable_text(run, name));
    return true;
  }
  int status = read_variable(run, name, out);
  if (status >= 1 && status <= 49) return false;
  trim_text(out);
  return true;
}

// Appends the line of one concatenation piece ("&&text" or "&NAME").
void append_concatenated(CaptureRun& run, std::string_view piece, std::string& line,
                         std::string& scratch) {
  if (piece.substr(0, 2) == "&&") {
    std::string_view text = trim_view(piece.substr(2));
    if (text.size() > 1 && text.front() == '"' && text.back() == '"')
      text = text.substr(1, text.size() - 2);
    line.append(text);
    return;
  }
  std::string name = "#";
  name.append(piece.substr(1));
  if (variable_text(run, name, scratch)) line.append(scratch);
}

// The value of one output slot composed from the pieces of its definition.
struct SlotValue {
  explicit SlotValue(std::string& work) : text(work) {}
  std::string& text;  // working space of the run (SlotWork)
  // The value: `text`, or for a value of one variable in memory the
  // variable's trimmed text in the store (valid until the store changes).
  std::string_view view;
  int lines = 0;
  int literals = 0;
  // The line of a value made of one variable in memory alone: the
  // variable's hash, which the store's number memo is keyed by.
  bool one_variable = false;
  uint32_t variable_hash = 0;
};

void add_line(SlotValue& value, std::string_view line) {
  if (line.empty()) return;
  if (value.lines > 0) value.text.push_back('\n');
  value.text.append(line);
  ++value.lines;
}

// Composes into `value` (emptied first) the value from the pieces of a
// definition, in the order take_first_item gives them. `line` and `scratch`
// are working space.
void compose_slot(CaptureRun& run, const SlotDefinition& d, SlotValue& value, std::string& line,
                  std::string& scratch) {
  const std::vector<std::string>& pieces = d.pieces;
  value.text.clear();
  value.lines = 0;
  value.literals = 0;
  if (run.object_in_memory && pieces.size() == 1 && !pieces[0].empty() && pieces[0][0] == '#') {
    // The value of one variable is its text in the store, not a copy.
    value.view = memory_variable_text(run, pieces[0], d.hashes[0]);
    value.lines = value.view.empty() ? 0 : 1;
    value.one_variable = value.lines == 1;
    value.variable_hash = d.hashes[0];
    return;
  }
  int variable_lines = 0;
  for (size_t i = 0; i < pieces.size();) {
    const std::string& piece = pieces[i];
    if (!piece.empty() && piece[0] == '&') {
      // A concatenation takes every directly following '&' piece with it.
      line.clear();
      do {
        append_concatenated(run, pieces[i], line, scratch);
        ++i;
      } while (i < pieces.size() && !pieces[i].empty() && pieces[i][0] == '&');
      add_line(value, line);
      continue;
    }
    if (!piece.empty() && piece[0] == '#') {
      // A variable in memory is added from the store without a copy.
      if (run.object_in_memory) {
        const int before = value.lines;
        add_line(value, memory_variable_text(run, piece, d.hashes[i]));
        if (value.lines > before) {
          ++variable_lines;
          value.variable_hash = d.hashes[i];
        }
      } else if (variable_text(run, piece, line)) {
        add_line(value, line);
      }
    } else {
      ++value.literals;
      add_line(value, piece);
    }
    ++i;
  }
  value.one_variable = value.lines == 1 && variable_lines == 1;
  value.view = value.text;
}

// Chooses the type code of a slot write: several lines append; a number is
// stored as a number (a stream name as a plain text); otherwise `type`.
// A number's text becomes the text is_number_text leaves, in `room` when it
// is rewritten.
char slot_type(CaptureRun& run, std::string_view slot, SlotValue& value, char type, double& number,
               NumberRewrite& room) {
  if (value.lines >= 2) return kStoreAppend;
  std::string_view text = value.view;
  if (run.is_pipit_report) {
    number_text_rewritten(text, room, number);
    return type;
  }
  // A text the variable store has just tested (a number as its own
  // rewritten text) needs no second parse.
  bool recalled_number = false;
  if (value.one_variable &&
      run.numbers.recall(value.variable_hash, value.view, recalled_number, number)) {
    if (!recalled_number) return type;
    return is_stream_slot(slot) ? kStoreReplace : kStoreNumber;
  }
  if (number_text_rewritten(text, room, number) != kIsNumber) return type;
  // A stream name keeps its text as written.
  if (is_stream_slot(slot)) return kStoreReplace;
  value.view = text;
  return kStoreNumber;
}

// Reads the definitions of the slots object `slots`: each slot's output name
// and the pieces of its value.
void read_slots_plan(CaptureRun& run, const std::string& slots, SlotsPlan& plan) {
  ObjectFiles& files = *run.host.files;
  plan.object = slots;
  plan.slots.clear();
  std::string names, definition, piece;
  if (!slots.empty() && files.slot_names(run.spec_path, slots, names) != 0) names.clear();
  // The names are taken in list order, each up to its newline.
  for (size_t start = 0; start < names.size();) {
    size_t nl = names.find('\n', start);
    size_t end = nl == std::string::npos ? names.size() : nl;
    std::string_view slot = std::string_view(names).substr(start, end - start);
    start = end + 1;
    SlotDefinition& d = plan.slots.emplace_back();
    d.slot.assign(slot);
    files.read_slot(run.spec_path, slots, slot, definition, d.number);
    while (take_first_item(definition, piece) == 0) {
      d.pieces.push_back(piece);
      d.hashes.push_back(NameValueList::hash_of(piece));
    }
    d.out_slot = d.slot;
    map_slot_name(run, run.search.mapping_type, d.out_slot);
  }
}

// The plan of `slots`: kept for the search while the variables are in memory
// (nothing then writes to the specification), else read anew into `scratch`.
const SlotsPlan& slots_plan(CaptureRun& run, const std::string& slots, SlotsPlan& scratch) {
  if (!run.object_in_memory) {
    read_slots_plan(run, slots, scratch);
    return scratch;
  }
  for (const SlotsPlan& plan : run.definitions.plans) {
    if (plan.object == slots) return plan;
  }
  SlotsPlan& plan = run.definitions.plans.emplace_back();
  read_slots_plan(run, slots, plan);
  return plan;
}

int map_slots(CaptureRun& run, std::string_view item_name, char type) {
  ObjectFiles& files = *run.host.files;
  SlotWork& work = run.slot_work;
  const std::string& slots = slots_object_for(run, item_name, work.slots_object);
  const SlotsPlan& plan = slots_plan(run, slots, work.plan);
  SlotValue value(work.text);
  for (const SlotDefinition& d : plan.slots) {
    compose_slot(run, d, value, work.line, work.piece);
    // A slot made of fixed texts alone says nothing about the item.
    if (value.lines == 0 || value.literals >= value.lines) continue;
    double number = d.number;
    const char code = slot_type(run, d.out_slot, value, type, number, work.number);
    files.write_slot(run.output_path, item_name, d.out_slot, code, value.view, number);
    if (run.host.trace != nullptr)
      trace_composed_slot(run, item_name, d.out_slot, code, value.view, d.pieces);
  }
  const SearchDef& s = run.search;
  if (!s.item_model.empty() && !s.equipment_mode && !run.is_chemcad_report)
    write_text(run, item_name, "ITEM MODEL", s.item_model, kStoreReplace);
  return 0;
}

}  // namespace

bool is_stream_slot(std::string_view slot_name) {
  constexpr std::string_view kStreamSuffix = " STREAM";
  return slot_name == "INLET STREAM" || slot_name == "EXIT STREAM" ||
         (slot_name.size() >= kStreamSuffix.size() &&
          slot_name.substr(slot_name.size() - kStreamSuffix.size()) == kStreamSuffix);
}

void map_slot_name(CaptureRun& run, std::string_view mapping_object, std::string& slot_name) {
  map_slot_name(*run.host.files, run.spec_path, mapping_object, slot_name);
}

void map_slot_name(ObjectFiles& files, std::string_view spec, std::string_view mapping_object,
                   std::string& slot_name) {
  if (mapping_object.empty()) return;
  std::string mapped;
  double number = 0;
  files.read_slot(spec, mapping_object, slot_name, mapped, number);
  if (mapped.empty()) return;
  if (mapped.size() > kMappedNameLimit) mapped.resize(kMappedNameLimit);
  slot_name.swap(mapped);
}

int map_item_slots(CaptureRun& run, std::string_view item_name, char type) {
  try {
    return map_slots(run, item_name, type);
  } catch (const std::bad_alloc&) {
    show_final_message(run, "Not enough memory");
    return kRunNoMemory;
  }
}

int save_item(CaptureRun& run, char type) {
  const SearchDef& s = run.search;
  std::string name = expand_name(run, s.object_name);
  if (s.parent.empty()) {
    add_member(run, kOtherObject, name);
  } else if (s.parent != "skip") {
    link_to_parent(run, name);
  }
  run.host.files->create_object(run.output_path, name);
  if (!s.no_object_name) write_text(run, name, "object name", name, kStoreReplace, s.object_name);
  if (!s.units_object_reference.empty())
    write_text(run, name, "units object reference", expand_name(run, s.units_object_reference),
               kStoreReplace, s.units_object_reference);
  if (!s.units_cross_reference_name.empty())
    write_text(run, name, "units cross reference name",
               expand_name(run, s.units_cross_reference_name), kStoreReplace,
               s.units_cross_reference_name);
  if (int status = map_item_slots(run, name, type); run_must_stop(status)) return status;
  if (!run.summary.searches.empty()) ++run.summary.searches.back().items;
  collect_units(run, name);
  if (s.iterate_mode && s.clear_variables_list)
    clear_listed_variables(run, &*s.clear_variables_list);
  if (run.object_in_memory && !s.stream_mode && !s.equipment_mode && !s.iterate_mode &&
      !s.instance_mode) {
    // The lists are deleted; their storage waits for the next pass.
    run.memory_spare = std::move(run.memory);
    run.memory.reset();
  }
  return 1;
}

}  // namespace kivra
