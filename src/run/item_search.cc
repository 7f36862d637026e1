// The data search of the search items of a "first" or "all" search: each item
// of the search's item list is looked for in the block the search pass has
// located, its values go into the variable store, and scroll items read the
// list of lines that follows their found line.
#include <cstdio>
#include <string>

#include "capture/variables.h"
#include "host/text_list.h"
#include "pattern/matcher.h"
#include "pattern/scanner.h"
#include "run/search_loop.h"
#include "spec/search_object.h"

namespace kivra {
namespace {

constexpr int kScrollLimit = 500;
constexpr size_t kItemNameLimit = kPieceLimit;

bool is_scroll_kind(std::string_view kind) {
  return kind == "scroll" || kind == "scroll continue" || kind == "scroll last" ||
         kind == "scroll line num";
}

// Resets the variables of `pattern` as reset_pattern_variables does for
// run.cur_pattern.
void reset_variables_of(LoadRun& run, std::string& pattern) {
  if (pattern.empty()) return;
  run.cur_pattern.swap(pattern);
  reset_pattern_variables(run);
  run.cur_pattern.swap(pattern);
}

// The definition of the current item when run.cur_pattern is its kept
// substitution, else nullptr.
ItemDefinition* kept_substitution(LoadRun& run, ItemDefinition* definition) {
  return definition != nullptr && definition->plain && run.item_pattern_substituted ? definition
                                                                                    : nullptr;
}

// reset_pattern_variables, with the capture names of a kept substitution
// made once for the search.
void reset_search_variables(LoadRun& run, ItemDefinition* definition) {
  ItemDefinition* d = kept_substitution(run, definition);
  if (d == nullptr) return reset_pattern_variables(run);
  if (!d->resets_made) {
    make_reset_names(d->substituted, d->resets);
    d->resets_made = true;
  }
  reset_variables(run, d->resets);
}

// Gives the variables of the item's search pattern, and of a scroll item's
// list patterns, the reset value. The list variables are reset too: otherwise
// a variable store kept in an object would carry the lines appended for one
// block into the same item of every later block.
void reset_item_variables(LoadRun& run, ItemDefinition* definition) {
  reset_search_variables(run, definition);
  if (!is_scroll_kind(run.item.special_type)) return;
  reset_variables_of(run, run.item.scroll_pattern);
  reset_variables_of(run, run.item.alternate_scroll);
}

// Tells the load's trace that the pattern of the slot `slot` matched the
// line read last, as a line of the item or as a stop.
void trace_match(LoadRun& run, std::string_view slot) {
  if (run.host.trace != nullptr) run.host.trace->matched(slot, run.report_file.last_line_start());
}
void trace_stop(LoadRun& run, std::string_view slot) {
  if (run.host.trace != nullptr)
    run.host.trace->bound(TraceBound::kStop, slot, run.report_file.last_line_start());
}

// Reads the list lines of a scroll item where the report keeps them, and
// leaves the last one read in cur_line when the list ends.
class ListLines {
 public:
  explicit ListLines(LoadRun& run) : run_(run) {}
  ~ListLines() {
    if (last_ != nullptr) run_.cur_line.assign(*last_);
  }
  ListLines(const ListLines&) = delete;
  ListLines& operator=(const ListLines&) = delete;

  // The next list line, skipping "top skip size" lines after a page break;
  // null at the end.
  const std::string* next() {
    if (!read()) return nullptr;
    const int skip = run_.search.top_skip_size;
    if (skip > 0 && !last_->empty() && is_page_break_line(run_, (*last_)[0])) {
      for (int i = 0; i < skip; ++i)
        if (!read()) return nullptr;
    }
    return last_;
  }

 private:
  bool read() {
    const std::string* line = run_.report_file.is_open() ? run_.report_file.next_line() : nullptr;
    if (line == nullptr) return false;
    last_ = line;
    return true;
  }

  LoadRun& run_;
  const std::string* last_ = nullptr;
};

// A pattern of a scroll list, looked up once for the list; an empty one never matches.
struct ListPattern {
  PatternHandle handle;
  ListPattern(LoadRun& run, const std::string& text)
      : handle(text.empty() ? PatternHandle() : find_compiled_pattern(run, text)) {}
  bool hits(LoadRun& run, const std::string& line) const {
    return !handle.empty() && match(handle, line, run.captures, run.line_pos) == kMatch;
  }
};

// Reads the lines after the found line while each matches "scroll pattern" or
// "alternate scroll". The line that ends the list is consumed.
void scroll_list(LoadRun& run) {
  const SearchItem& item = run.item;
  const bool last_wins =
      item.special_type == "scroll last" || item.special_type == "scroll line num";
  const bool counted = item.special_type == "scroll line num";
  const ListPattern stop(run, item.stop_pattern), stop_scroll(run, item.stop_scroll);
  const ListPattern scroll(run, item.scroll_pattern), alternate(run, item.alternate_scroll);
  ListLines lines(run);
  for (int count = 0;;) {
    const std::string* line = lines.next();
    if (line == nullptr) return;
    if (stop.hits(run, *line)) return trace_stop(run, "stop pattern");
    if (stop_scroll.hits(run, *line)) return trace_stop(run, "stop scroll");
    bool matched = scroll.hits(run, *line);
    if (matched) {
      trace_match(run, "scroll pattern");
    } else if ((matched = alternate.hits(run, *line))) {
      trace_match(run, "alternate scroll");
    }
    if (matched) {
      store_captured_variables(run, run.variable_object, last_wins ? kStoreReplace : kStoreAppend);
    }
    if (counted && count >= item.scroll_line_num - 1) return;
    if (++count > kScrollLimit) {
      char message[64];
      std::snprintf(message, sizeof message, "Terminating scroll after %d lines", kScrollLimit);
      run.host.util->message(message);
      return;
    }
    if (!matched) return;
  }
}

// scan_report, with the parsed form of a kept substitution looked up once
// for the search.
int scan_item(LoadRun& run, ItemDefinition* definition, ScanMode mode) {
  Scan scan = scan_of(run);
  ItemDefinition* d = kept_substitution(run, definition);
  if (d == nullptr) return scan_report(scan, mode, 0, true);
  if (d->compiled.empty()) d->compiled = find_compiled_pattern(run, d->substituted);
  return scan_report(scan, d->compiled, mode, 0, true);
}

// The data search of the item just read; `definition` is what
// read_search_item returned for it.
TraceItemOutcome search_item(LoadRun& run, ItemDefinition* definition) {
  int found = 1;
  if (!run.item.start_pattern.empty()) {
    int64_t unused = 0;
    Scan scan = scan_of(run);
    found = scan_for_pattern(scan, run.item.start_pattern, ScanMode::kPlain, true, unused, 0);
    if (found > 0) trace_match(run, "start pattern");
  }
  if (found == 0 || found == kScanAtEnd) {
    reset_item_variables(run, definition);
    status_line(run, kStatusDetail, "Data search not successful");
    return TraceItemOutcome::kNoStart;
  }
  // A pattern without references comes substituted from the definitions.
  if (!run.item_pattern_substituted) substitute_pattern_variables(run);
  status_line(run, kStatusDetail, "Continuing a data search");
  reset_item_variables(run, definition);
  const std::string& kind = run.item.special_type;
  const bool continued = kind == "continue" || kind == "scroll continue";
  int result = scan_item(run, definition,
                         continued ? ScanMode::kContinue : scan_mode_of(run.search.search_flag));
  if (result == 0 || result == kScanAtEnd) {
    reset_search_variables(run, definition);
    return TraceItemOutcome::kNotFound;
  }
  // A continue scan tells its found lines itself.
  if (!continued) trace_match(run, "search pattern");
  if (is_scroll_kind(kind)) scroll_list(run);
  return TraceItemOutcome::kFound;
}

}  // namespace

int run_item_search(LoadRun& run, int64_t data_pos) {
  if (!run.item_list) return 0;
  // The items are taken from the front of the list as take_first_item takes
  // them; the list is consumed by moving past each item rather than by
  // erasing it, and emptied at the end.
  const std::string& list = *run.item_list;
  size_t at = 0;
  while (at < list.size()) {
    if (poll_stop(run)) return kRunStopPressed;
    const std::string_view rest = std::string_view(list).substr(at);
    if (rest.find_first_not_of('\n') == std::string_view::npos) break;
    const size_t nl = rest.find('\n');
    // The name is read in place: the list stays as it is during the search.
    std::string_view name = rest.substr(0, nl);
    at = nl == std::string_view::npos ? list.size() : at + nl + 1;
    if (name.size() > kItemNameLimit) name = name.substr(0, kItemNameLimit);
    ItemDefinition* definition = read_search_item(run, name);
    status_line(run, kStatusDetail, "Starting a new data search");
    if (TraceSink* trace = run.host.trace; trace != nullptr) {
      trace->begin_item(name);
      const TraceItemOutcome outcome = search_item(run, definition);
      trace->read_to(run.report_file.tell());
      trace->end_item(outcome);
    } else {
      search_item(run, definition);
    }
    if (at < list.size() && !run.report_file.seek(data_pos)) {
      log_af_error(run, "Unable to rewind the file", "");
      return kRunReportError;
    }
  }
  run.item_list->clear();
  return 0;
}

}  // namespace kivra
