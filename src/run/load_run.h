// The state of one load run. Every routine of the engine takes the run it
// works on as `LoadRun& run`; the one process-wide instance lives only at the
// exported entry points.
#ifndef KIVRA_RUN_LOAD_RUN_H_
#define KIVRA_RUN_LOAD_RUN_H_

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/lists.h"
#include "host/object_file.h"
#include "host/status.h"
#include "host/trace.h"
#include "pattern/pattern_handle.h"
#include "pattern/report_file.h"

namespace kivra {

// Run statuses. Below kRunMustStop the run must stop.
inline constexpr int kRunMustStop = -32700;
inline constexpr int kRunNormalEnd = -32701;
inline constexpr int kRunFileError = -32750;
inline constexpr int kRunDelimiterNotQuoted = -32751;
inline constexpr int kRunReportError = -32752;
inline constexpr int kRunNoMemory = -32764;
inline constexpr int kRunStopPressed = -32765;
inline constexpr int kRunCancelled = -32766;
inline constexpr int kRunSearchListError = -32767;
inline bool run_must_stop(int status) { return status < kRunMustStop; }

inline constexpr int kPageBreakEnd = 32767;
inline constexpr size_t kPathLimit = 255;   // longest path a run accepts
inline constexpr size_t kArgLimit = 511;    // longest argument of a load call

// The host services one run uses. Not owned.
struct Host {
  ObjectFiles* files = nullptr;
  StatusWindow* status = nullptr;
  HostUtility* util = nullptr;
  Registry* registry = nullptr;
  TraceSink* trace = nullptr;  // the load's trace; null when none is recorded
};

// Arguments of the latest load call.
struct LoadArgs {
  std::string spec, report, output, switches, selection;
};

// Captures of the last match attempt, in pattern order: the name as written
// (leading '#' included), its NameValueList::hash_of and the captured text.
// Taking pairs from the front consumes them. Storage is reused from match to
// match.
class CaptureList {
 public:
  void clear() { size_ = 0; front_ = 0; }
  void add(std::string_view name, std::string_view value) {
    add(name, NameValueList::hash_of(name), value);
  }
  // The same, with the name's hash computed beforehand.
  void add(std::string_view name, uint32_t hash, std::string_view value) {
    if (size_ == items_.size()) items_.emplace_back();
    Capture& c = items_[size_];
    c.name.assign(name);
    c.value.assign(value);
    c.hash = hash;
    ++size_;
  }
  // Takes the first pair as views, valid until the next add or clear, and the
  // name's hash; false when none is left.
  bool take_view(std::string_view& name, std::string_view& value, uint32_t& hash) {
    if (front_ >= size_) return false;
    const Capture& c = items_[front_];
    name = c.name;
    value = c.value;
    hash = c.hash;
    ++front_;
    return true;
  }
  // Moves the first pair out; false when none is left.
  bool take(std::string& name, std::string& value) {
    if (front_ >= size_) return false;
    name.assign(items_[front_].name);
    value.assign(items_[front_].value);
    ++front_;
    return true;
  }
  size_t size() const { return size_ - front_; }
  bool empty() const { return size() == 0; }
  std::string_view name(size_t i) const { return items_[front_ + i].name; }
  std::string_view value(size_t i) const { return items_[front_ + i].value; }

 private:
  struct Capture {
    std::string name, value;
    uint32_t hash = 0;
  };
  std::vector<Capture> items_;
  size_t size_ = 0;
  size_t front_ = 0;
};

// The current search item (read from a search item object).
struct SearchItem {
  std::string start_pattern;     // "start pattern"
  std::string stop_pattern;      // "stop pattern"; also the table stop of table scans
  std::string special_type;      // "special type" of the item: item_special_type
  std::string scroll_pattern;    // "scroll pattern"
  std::string alternate_scroll;  // "alternate scroll"
  std::string stop_scroll;       // "stop scroll"
  int scroll_line_num = 0;       // "scroll line num"
};

// Definitions the search passes read from the specification again and again:
// the search items and the slots objects. Kept for one search request while
// the variables live in memory, since nothing then writes to the
// specification file; with the variables in a specification object every
// pass reads them anew.
// The capture names of a pattern (see reset_pattern_variables), each with
// its NameValueList::hash_of.
struct ResetNames {
  std::string pattern;
  std::vector<std::string> names;
  std::vector<uint32_t> hashes;
};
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
  std::string slot;      // the slot of the slots object
  std::string out_slot;  // its name in the output, after the search's mapping
  std::vector<std::string> pieces;  // the lines of its value, as taken one by one
  double number = 0;     // the number of the definition slot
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
  void clear() {
    items.clear();
    next_item = 0;
    plans.clear();
    literal_names.clear();
  }
};

// The current search definition (read from a search object). Field names
// follow the slot names.
struct SearchDef {
  std::string search_object_name;
  std::string search_flag;              // "first", "all", "table"
  std::string header_pattern, header_pattern2;
  std::string avoid_header_pattern;
  int8_t avoid_header_pattern_size = 0;
  std::string embeded_only_header_pattern;
  int embeded_only_header_range = 0;
  std::string units_object_reference, units_cross_reference_name;
  std::string null_variable;            // text list
  std::string start_pattern1, start_pattern2;
  int max_start_pattern1_line = 0;
  int start12_margin = 0;
  std::string range_pattern, skip_range_pattern;
  std::string object_name;
  std::string parent;                   // text list
  std::string parent_reference_slot;
  std::string stop_pattern1, stop_pattern1a, stop_pattern2;
  std::string skip_start1, skip_start2, skip_stop1, skip_stop1a, skip_stop2;
  std::string slots_object, mapping_type, item_model, units_object;
  bool next_line_restart = false;
  bool overwrite_variables = false;
  // Table searches.
  std::string table_start, pre_table_start, table_stop, table_stop2, table_stop_mark;
  std::string table_flag, column_delimiter, special_type;
  int table_stop_excess_lines = 0, table_stop2_excess_lines = 0;
  int top_skip_size = 0;                // also the current item's "top skip size"
  int table_start_margin = 0;
  std::string skip_justify, skip_justify2, stop_justify;
  int strict_justify = 1, justify_correction = 0;
  std::string embeded_only_first_start_pattern;
  bool stream_mode = false, equipment_mode = false, iterate_mode = false;
  bool table_continue = false, table_continue_start = false, table_continue_stop1 = false;
  std::optional<TextVector> clear_variables_list;
  // Second reading of "special type".
  bool no_object_name = false, instance_mode = false;
  // Instance searches.
  std::string save_instance_variables;
  std::string start_first_instance, start_next_instance, stop_instance, stop_all_instances;
  bool page_instances_only = false, start_instance_rewind = false;
  bool embedded_header_found = false;
};

// The numbers the variable store recognised last: their texts as
// is_number_text rewrote them, and their values. A slot composed of one
// such variable is recognised again without parsing it twice.
struct NumberMemo {
  static constexpr size_t kSize = 8;
  std::array<std::string, kSize> texts;
  std::array<double, kSize> values{};
  size_t next = 0;
  void remember(std::string_view text, double value) {
    texts[next].assign(text);
    values[next] = value;
    next = (next + 1) % kSize;
  }
  // The value of `text` when it is one of the remembered numbers.
  bool recall(std::string_view text, double& value) const {
    for (size_t i = 0; i < kSize; ++i) {
      if (!texts[i].empty() && texts[i] == text) {
        value = values[i];
        return true;
      }
    }
    return false;
  }
  void clear() {
    for (std::string& t : texts) t.clear();
  }
};

struct PatternCache;  // parsed patterns, keyed by their text (pattern/matcher.cc)
struct PatternCacheDeleter {
  void operator()(PatternCache* cache) const;
};

struct LoadRun {
  Host host;
  LoadArgs args;

  // Files and paths.
  std::string spec_path;      // the open specification object file
  std::string output_path;    // the open output object file (no extension)
  std::string report_path;
  bool spec_open = false;     // this run opened spec_path
  bool output_open = false;   // this run opened or created output_path
  ReportFile report_file;     // the report, while open
  std::FILE* log_file = nullptr;  // the output report, while open

  // Global settings.
  std::string input_type;
  std::array<int, 11> page_break_chars{kPageBreakEnd};
  std::string global_null_variables;
  bool is_pipit_report = false;
  bool is_chemcad_report = false;

  // The matcher's state.
  std::string cur_pattern;
  std::string cur_line;
  size_t line_pos = 0;
  CaptureList captures;
  std::unique_ptr<PatternCache, PatternCacheDeleter> pattern_cache;

  // Lists of the run. Absent (nullopt) until allocated.
  std::string search_list_object;
  std::optional<std::string> search_list;
  std::optional<std::string> item_list, item_list_saved;
  std::optional<std::string> refiner_list, refiner_list_saved;
  std::optional<TextVector> units_list;
  std::optional<TextVector> units_of_search;

  // The variable store.
  std::string variable_object;
  bool object_in_memory = false;
  std::optional<NameValueList> memory;  // memory_names / memory_values
  // Lists released by an item save, kept for their storage: the next pass
  // takes them emptied instead of making new ones. Never read for values.
  std::optional<NameValueList> memory_spare;
  NumberMemo numbers;         // see NumberMemo
  std::string capture_scratch;  // reused by the store of captured values
  // The capture names of the patterns reset lately: a pass resets the same
  // few item patterns again and again, so each is read once.
  std::array<ResetNames, 8> reset_names;
  size_t next_reset_names = 0;  // the entry the next new pattern takes
  size_t last_reset_names = 0;  // the entry found or made last

  // The current search.
  SearchDef search;
  SearchItem item;
  DefinitionCache definitions;  // see DefinitionCache
  bool item_pattern_substituted = false;  // cur_pattern is the item's substituted pattern

  // Progress and outcome.
  double progress = 0;
  double progress_step = 0;
  std::string final_message;  // the reason shown when the run gave up
  bool ended = false;         // end_run has run for this run

  // Scanner state.
  bool max_start_line_on = false;
  int page_break_count = 0;
  bool stream_filter_on = false;
  std::string current_stream_text;
  std::string current_equipment_text;
  bool connectivity_pass = false;
  bool instance_scan_on = false;
  std::optional<TextVector> table_lines;
  int table_line_count = 0;

  // Search request loop.
  int64_t data_pos = 0, block_pos = 0, start2_pos = 0, instance_pos = 0;
  bool pass_again = false;
  int instance_index = 0;
  bool continue_after_instances = false;

  // Table layout.
  int column_count = 0;
  std::vector<std::string> column_labels;
  std::vector<int> column_start, column_end;
};

// Status helpers every stage uses (run/status.cc).
int poll_stop(LoadRun& run);
void status_line(LoadRun& run, int line, std::string_view text);  // at the current progress
void show_final_message(LoadRun& run, std::string_view message);
int log_af_error(LoadRun& run, std::string_view message, std::string_view detail);
void log_issue(LoadRun& run, std::string_view context, std::string_view message,
               std::string_view detail, int error);
int end_run(LoadRun& run, int cancel);

}  // namespace kivra

#endif  // KIVRA_RUN_LOAD_RUN_H_
