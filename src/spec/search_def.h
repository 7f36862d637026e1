// The definitions a load reads from the mapping specification: the current
// search and search item, the definitions kept for one search request, and
// the run-wide settings of the global object.
#ifndef KIVRA_SPEC_SEARCH_DEF_H_
#define KIVRA_SPEC_SEARCH_DEF_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/run_context.h"
#include "host/lists.h"
#include "host/text_list.h"
#include "pattern/capture_list.h"
#include "pattern/pattern_handle.h"
#include "pattern/scanner.h"
#include "pattern/templates.h"
#include "spec/table_search_object.h"

namespace kivra {

// The current search item (read from a search item object).
struct SearchItem : ItemBounds {  // stop_pattern, special_type
  std::string start_pattern;      // "start pattern"
  std::string scroll_pattern;     // "scroll pattern"
  std::string alternate_scroll;   // "alternate scroll"
  std::string stop_scroll;        // "stop scroll"
  int scroll_line_num = 0;        // "scroll line num"
};

// Definitions the search passes read from the specification again and again:
// the search items and the slots objects. Kept for one search request while
// the variables live in memory, since nothing then writes to the
// specification file; with the variables in a specification object every
// pass reads them anew.
struct ItemDefinition {
  std::string name;
  std::string pattern;  // "search pattern", before substitution
  // A pattern without references to variables: its substitution, the
  // pattern with its last element ended by a newline, is made once, and so
  // are its parsed form and its capture names (empty and unmade until the
  // item's first data search).
  bool plain = false;
  std::string substituted;
  PatternHandle compiled;
  ResetNames resets;
  bool resets_made = false;
  SearchItem item;
  bool scroll = false;  // the list fields and "scroll line num" were read
  int top_skip_size = 0;
};
struct SlotDefinition {
  std::string slot;                 // the slot of the slots object
  std::string out_slot;             // its name in the output, after the search's mapping
  std::vector<std::string> pieces;  // the lines of its value, as taken one by one
  std::vector<uint32_t> hashes;     // NameValueList::hash_of of each piece
  double number = 0;                // the number of the definition slot
};
struct SlotsPlan {
  std::string object;
  std::vector<SlotDefinition> slots;
};
struct DefinitionCache {
  std::vector<ItemDefinition> items;
  size_t next_item = 0;  // the item the next read most likely asks for
  std::vector<SlotsPlan> plans;
  // Names expanded from texts without references to variables (object
  // names, parents): each text and its expansion.
  std::vector<std::pair<std::string, std::string>> literal_names;
  // The name templates (object names, parents) parsed for the search.
  std::vector<NameTemplate> name_templates;
  // The slots of the table search and refiner objects, while the variables
  // are in memory.
  TableObjectCache table_objects;
  void clear() {
    items.clear();
    next_item = 0;
    plans.clear();
    literal_names.clear();
    name_templates.clear();
    table_objects.clear();
  }
};

// The current search definition (read from a search object). Field names
// follow the slot names; the patterns that bound a scan are in ScanBounds.
// The item-model form of a "slots object" or of a table search's "search
// object": a text that begins with "item model dependent" in any letter case,
// whose second line names an object with one slot per item model.
inline constexpr std::string_view kItemModelForm = "item model dependent";
inline bool is_item_model_form(std::string_view text) {
  return text.size() >= kItemModelForm.size() &&
         equals_ignoring_case(text.substr(0, kItemModelForm.size()), kItemModelForm);
}

struct SearchDef : ScanBounds {
  std::string search_flag;  // "first", "all", "table"
  std::string header_pattern, header_pattern2;
  std::string avoid_header_pattern;
  int8_t avoid_header_pattern_size = 0;
  std::string embeded_only_header_pattern;
  int embeded_only_header_range = 0;
  std::string units_object_reference, units_cross_reference_name;
  std::string null_variable;  // text list
  std::string start_pattern1, start_pattern2;
  int start12_margin = 0;
  std::string object_name;
  std::string parent;  // text list
  std::string parent_reference_slot;
  std::string skip_start1, skip_start2;
  std::string slots_object, mapping_type, item_model, units_object;
  bool next_line_restart = false;
  bool overwrite_variables = false;
  // Table searches.
  std::string table_start, pre_table_start, table_stop;
  std::string table_flag, column_delimiter, special_type;
  int top_skip_size = 0;  // also the current item's "top skip size"
  int table_start_margin = 0;
  std::string skip_justify, skip_justify2, stop_justify;
  int strict_justify = 1, justify_correction = 0;
  std::string embeded_only_first_start_pattern;
  bool stream_mode = false, equipment_mode = false, iterate_mode = false;
  bool table_continue = false, table_continue_start = false, table_continue_stop1 = false;
  std::optional<TextVector> clear_variables_list;
  // Second reading of "special type".
  bool no_object_name = false;  // instance_mode: ScanBounds
  // Instance searches.
  std::string save_instance_variables;
  std::string start_first_instance, start_next_instance;
  bool start_instance_rewind = false;
  bool embedded_header_found = false;
};

// The settings of "_global_spec_" that hold for the whole run.
struct GlobalSettings {
  std::string input_type;
  std::string global_null_variables;
  bool is_pipit_report = false;
  bool is_chemcad_report = false;
};

// The current search: its definition and item, the definitions kept for
// the request, the variable store it names and its item list.
struct SearchState {
  SearchDef search;
  SearchItem item;
  DefinitionCache definitions;            // see DefinitionCache
  bool item_pattern_substituted = false;  // cur_pattern is the item's substituted pattern
  std::string variable_object;            // "variable object": the store's specification object
  bool object_in_memory = false;          // the store is in memory ("_object_in_memory_")
  std::optional<std::string> item_list;   // the search items still to search, one a line
};

// What the readers of the specification work on: the run's context and scan
// state (they open the report and set its page breaks, and read an item's
// pattern into cur_pattern), the global settings and the current search.
struct SpecRun : RunContext, ScanState, GlobalSettings, SearchState {};

}  // namespace kivra

#endif  // KIVRA_SPEC_SEARCH_DEF_H_
