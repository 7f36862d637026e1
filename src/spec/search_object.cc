// Reading a search object of the mapping specification into the current
// search definition: its slots in reading order, the modes derived from its
// keyword slots, and the variable store it names.
#include <new>
#include <string>

#include "host/text_list.h"
#include "spec/search_object.h"

namespace kivra {
namespace {

// A "variable object" equal to this exact text makes prepare_variable_object set the in-memory
// flag and create nothing in the specification.
constexpr std::string_view kInMemoryObject = "_object_in_memory_";

// Capacities of the fields a slot is read into (characters, not bytes).
constexpr size_t kShortText = 99;
constexpr size_t kText = kPieceLimit;
// Limit of the "search object" text alone, which is read into the run's item list rather than into
// a field of the search definition.
constexpr size_t kItemList = 20479;
constexpr size_t kClearList = 10239;

// Reads the slots of one object of the specification. The run is held by reference and must
// outlive the reader, while the object name is copied, so the caller's view may go away.
class SlotReader {
 public:
  SlotReader(SpecRun& run, std::string_view object) : run_(run), object_(object) {}

  // The slot's text, cut to `limit` characters with a warning in the output
  // report; an absent slot gives the empty text.
  void text(std::string_view slot, std::string& field, size_t limit) {
    // read_slot also hands back the slot's number, which is dropped here: integer() parses the
    // text instead.
    double number = 0;
    run_.host.files->read_slot(run_.spec_path, object_, slot, field, number);
    if (field.size() > limit) {
      field.resize(limit);
      log_issue(run_, object_,
                "Slot value too long, cut to " + std::to_string(limit) + " characters", slot, 0);
    }
  }
  // Goes through the overload above, so a value read this way gets the same cut and the same
  // warning.
  std::string text(std::string_view slot, size_t limit) {
    std::string v;
    text(slot, v, limit);
    return v;
  }
  int integer(std::string_view slot) { return text_to_int(text(slot, kText)); }
  // The comparison is exact: another letter case or a trailing blank makes it false, and so does
  // an absent slot, which reads as empty text.
  bool is(std::string_view slot, std::string_view keyword) { return text(slot, kText) == keyword; }

 private:
  SpecRun& run_;
  std::string object_;
};

// Puts back what a later step may leave untouched. The mode flags, the justify values and the
// excess line counts are set by table searches only, so without this a "first" search read after a
// "table" search would inherit them.
void reset_search(SpecRun& run) {
  SearchDef& s = run.search;
  s.next_line_restart = s.overwrite_variables = false;
  s.stream_mode = s.equipment_mode = s.iterate_mode = false;
  s.embedded_header_found = false;
  // 1 is also the floor that read_table_slots applies, so a search without table slots has the
  // mildest value a table search can have.
  s.strict_justify = 1;
  s.justify_correction = s.table_stop_excess_lines = s.table_stop2_excess_lines = 0;
  // This field belongs to the current item, not to the search. Clearing it keeps the last item of
  // the previous search from lending its stop pattern until read_search_item sets a new one.
  run.item.stop_pattern.clear();
}

// Slots read whatever the search flag says. Each read replaces its field, so an absent slot wipes
// the text left by the previous search. The cut warnings of over-long values follow this reading
// order.
void read_common_slots(SpecRun& run, SlotReader& r) {
  SearchDef& s = run.search;
  r.text("search flag", s.search_flag, kShortText);
  r.text("header pattern", s.header_pattern, kText);
  r.text("header pattern2", s.header_pattern2, kText);
  // Read for every search but kept only by table searches: clear_table_slots empties this pattern
  // and its size again for the others, as it does the embeded only header pattern.
  r.text("avoid header pattern", s.avoid_header_pattern, kText);
  // An 8-bit field: the value is taken modulo 256 (300 is 44, 200 is -56).
  s.avoid_header_pattern_size =
      static_cast<int8_t>(static_cast<uint8_t>(r.integer("avoid header pattern size")));
  r.text("embeded only header pattern", s.embeded_only_header_pattern, kText);
  s.embeded_only_header_range = r.integer("embeded only header range");
  r.text("units object reference", s.units_object_reference, kText);
  r.text("units cross reference name", s.units_cross_reference_name, kText);
  r.text("null variable", s.null_variable, kText);
  r.text("start pattern1", s.start_pattern1, kText);
  r.text("start pattern2", s.start_pattern2, kText);
  s.max_start_pattern1_line = r.integer("max start pattern1 line");
  s.start12_margin = r.integer("start12 margin");
  r.text("range pattern", s.range_pattern, kText);
  r.text("skip range pattern", s.skip_range_pattern, kText);
  r.text("object name", s.object_name, kShortText);
  r.text("parent", s.parent, kShortText);
  r.text("parent reference slot", s.parent_reference_slot, kShortText);
  // The list is filled only if the caller has put a string into the optional beforehand. Otherwise
  // the slot is not read at all, and no warning about its length can arise.
  if (run.item_list) {
    r.text("search object", *run.item_list, kItemList);
  }
  r.text("stop pattern1", s.stop_pattern1, kText);
  r.text("stop pattern1a", s.stop_pattern1a, kText);
  r.text("stop pattern2", s.stop_pattern2, kText);
  r.text("skip start1", s.skip_start1, kText);
  r.text("skip start2", s.skip_start2, kText);
  r.text("skip stop1", s.skip_stop1, kText);
  r.text("skip stop1a", s.skip_stop1a, kText);
  r.text("skip stop2", s.skip_stop2, kText);
  r.text("slots object", s.slots_object, kShortText);
  r.text("mapping type", s.mapping_type, kShortText);
  r.text("ITEM MODEL", s.item_model, kShortText);
  r.text("units object", s.units_object, kText);
  s.next_line_restart = r.is("restart type", "_next_line_restart_");
  s.overwrite_variables = r.is("overwrite variables", "yes");
  // Goes into the run, not into the search definition; prepare_variable_object acts on it, so it
  // must be called after this function.
  r.text("variable object", run.variable_object, kShortText);
}

void prepare_variable_object(SpecRun& run) {
  if (run.variable_object == kInMemoryObject) {
    run.object_in_memory = true;
    return;
  }
  // Once a run keeps its variables in memory it goes on doing so; the named
  // object is made all the same.
  if (!run.host.files->object_exists(run.spec_path, run.variable_object)) {
    // Made only when missing, so an object that already holds variables is left as it is.
    run.host.files->create_object(run.spec_path, run.variable_object);
  }
}

// A delimiter not already quoted is held between double quotes.
void quote_delimiter(std::string& d) {
  // Only the first character decides: a comma becomes a comma between quotes, a text that starts
  // with a quote stays as it is, and an empty delimiter stays empty instead of turning into a pair
  // of quotes.
  if (d.empty() || d[0] == '"') return;
  // Leaves room for the two quotes, so the quoted delimiter still fits within kText.
  if (d.size() > kText - 2) d.resize(kText - 2);
  d.insert(d.begin(), '"');
  d.push_back('"');
}

// The two longer modes are refinements of "continue" and set table_continue as well:
// "continue_stop1" gives true, false, true in the order below. Any other text, the empty one
// included, sets all three to false.
void read_table_mode(SearchDef& s, SlotReader& r) {
  const std::string mode = r.text("table search mode", kText);
  s.table_continue = mode == "continue" || mode == "continue_start" || mode == "continue_stop1";
  s.table_continue_start = mode == "continue_start";
  s.table_continue_stop1 = mode == "continue_stop1";
}

void read_table_slots(SpecRun& run, SlotReader& r) {
  SearchDef& s = run.search;
  r.text("table start", s.table_start, kText);
  r.text("pre table start", s.pre_table_start, kText);
  r.text("table stop", s.table_stop, kText);
  r.text("table stop2", s.table_stop2, kText);
  r.text("table stop mark", s.table_stop_mark, kText);
  r.text("table flag", s.table_flag, kText);
  r.text("column delimiter", s.column_delimiter, kText);
  quote_delimiter(s.column_delimiter);
  r.text("special type", s.special_type, kText);
  s.table_stop_excess_lines = r.integer("table stop excess lines");
  s.table_stop2_excess_lines = r.integer("table stop2 excess lines");
  s.top_skip_size = r.integer("top skip size");
  s.table_start_margin = r.integer("table start margin");
  read_table_mode(s, r);
  r.text("skip justify", s.skip_justify, kText);
  r.text("skip justify2", s.skip_justify2, kText);
  r.text("stop justify", s.stop_justify, kText);
  s.strict_justify = r.integer("strict justify");
  // Zero and negative values are raised to 1.
  if (s.strict_justify < 1) s.strict_justify = 1;
  s.justify_correction = r.integer("justify correction");
}

// "clear variables" goes through a working buffer that may not be had.
bool read_clear_variables(SpecRun& run, SlotReader& r) {
  // Covers the reading of the text as well as its conversion to a list. The failure becomes a
  // false result, which read_search_object turns into the final message and kRunNoMemory.
  try {
    std::string text = r.text("clear variables", kClearList);
    // An empty text leaves the optional without a list. That relies on read_search_object having
    // reset it, or the list of the previous search would stay.
    if (!text.empty()) run.search.clear_variables_list = list_from_text_list(text);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The first match wins, so at most one mode is set: a "special type" holding both "iterate" and
// "stream" gives stream mode. The flags are only ever raised here; reset_search has to lower them
// first.
void read_table_kind(SearchDef& s) {
  const std::string& t = s.special_type;
  if (text_list_has(t, "stream")) {
    s.stream_mode = true;
  } else if (text_list_has(t, "equipment")) {
    s.equipment_mode = true;
  } else if (text_list_has(t, "iterate")) {
    s.iterate_mode = true;
  }
}

// Removes the texts an earlier table search left behind, and also the header patterns that
// read_common_slots has just read for this search. It must therefore run after the common slots.
void clear_table_slots(SearchDef& s) {
  for (std::string* f :
       {&s.table_start, &s.pre_table_start, &s.table_stop, &s.table_stop2, &s.table_stop_mark,
        &s.table_flag, &s.column_delimiter, &s.avoid_header_pattern, &s.embeded_only_header_pattern,
        &s.embeded_only_first_start_pattern}) {
    f->clear();
  }
  s.avoid_header_pattern_size = 0;
}

void read_instance_slots(SearchDef& s, SlotReader& r) {
  r.text("save instance variables", s.save_instance_variables, kText);
  r.text("start first instance", s.start_first_instance, kText);
  r.text("start next instance", s.start_next_instance, kText);
  r.text("stop instance", s.stop_instance, kText);
  r.text("stop all instances", s.stop_all_instances, kText);
  // These two flags expect "on", whereas "overwrite variables" expects "yes"; the wrong word reads
  // as false.
  s.page_instances_only = r.is("page instances only", "on");
  s.start_instance_rewind = r.is("start instance rewind", "on");
}

}  // namespace

// The order matters: the reset comes first because later steps only raise some flags, then the
// common slots, whose search flag picks the table branch and whose variable object is prepared.
int read_search_object(SpecRun& run, std::string_view name) {
  SearchDef& s = run.search;
  reset_search(run);
  s.search_object_name.assign(name);
  s.clear_variables_list.reset();
  SlotReader r(run, name);
  read_common_slots(run, r);
  prepare_variable_object(run);
  // An exact match; every other flag, "first" and "all" included, takes the same path here.
  if (s.search_flag == "table") {
    read_table_slots(run, r);
    if (!read_clear_variables(run, r)) {
      show_final_message(run, "Not enough memory");
      // The definition is only partly read at this point: the table kind and the instance slots
      // still hold older or reset values, so it must not be searched with.
      return kRunNoMemory;
    }
    read_table_kind(s);
  } else {
    clear_table_slots(s);
  }
  // Read for every search and into a local, so that a search that is not a table search leaves
  // s.special_type untouched.
  const std::string kinds = r.text("special type", kText);
  s.no_object_name = text_list_has(kinds, "no object name");
  s.instance_mode = text_list_has(kinds, "instance");
  if (s.instance_mode) {
    read_instance_slots(s, r);
  } else {
    // Without this the patterns of an earlier instance search would stay in the definition of a
    // search that has no instances.
    s.start_next_instance.clear();
    s.stop_instance.clear();
    s.stop_all_instances.clear();
  }
  return 1;
}

}  // namespace kivra
