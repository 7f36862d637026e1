// The search request loop: runs one search pass by pass. Each pass locates the
// next block (or instance) of the search in the report, reads its header
// values, runs the data search of the search's kind, saves the output item and
// decides where the next pass looks.
#include "run/search_loop.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "capture/output_items.h"
#include "pattern/matcher.h"
#include "pattern/scanner.h"
#include "table/iteration.h"
#include "table/table_search.h"

namespace kivra {
namespace {

constexpr std::string_view kNoMemoryObject = "_object_no_memory_";

// What the passes of one search keep from pass to pass: where the block,
// its second start line and its instance begin, where the data search
// starts, whether another pass follows, and the header scans.
struct PassState {
  int64_t data_pos = 0, block_pos = 0, start2_pos = 0, instance_pos = 0;
  int64_t report_size = 0;  // for the progress within the search
  int shown_percent = -1;   // the percentage shown last within the search
  std::string stage;        // the search's status line
  bool pass_again = false;
  int instance_index = 0;
  bool continue_after_instances = false;
  HeaderScanMode mode = HeaderScanMode::kCarried;
  HeaderScanCache header;
  HeaderScanCache header2;
  std::string saved_line;  // the line the header scan must leave current; reused
};

void header_scan(LoadRun& run, PassState& ps, HeaderScanCache& cache, int64_t pos,
                 const std::string& pattern) {
  ps.saved_line.assign(run.cur_line);
  if (ps.mode == HeaderScanMode::kFromTop) {
    scan_header(run, pos, pattern);
  } else {
    scan_header_cached(run, cache, pos, pattern);
  }
  run.cur_line.swap(ps.saved_line);
}

int set_report_back(LoadRun& run, int64_t pos) {
  if (run.report_file.seek(pos)) return 0;
  log_af_error(run, "Unable to rewind the file", "");
  return kRunReportError;
}

// The in-memory variables that an instance hands on to the next one.
std::optional<NameValueList> carried_instance_variables(LoadRun& run, PassState& ps) {
  const SearchDef& s = run.search;
  if (s.save_instance_variables.empty() || ps.instance_index <= 0 || !run.memory) return {};
  NameValueList carried;
  for (const std::string& name : list_from_text_list(s.save_instance_variables)) {
    if (name.empty()) continue;
    const std::string* value = run.memory->get(name);
    if (value != nullptr && !value->empty()) carried.set(name, *value);
  }
  return carried;
}

// Gives the pass its in-memory variable lists: new empty ones, or in an
// instance search the carried-over ones. When they cannot be made the run
// keeps its variables in the specification object "_object_no_memory_".
void prepare_memory_variables(LoadRun& run, PassState& ps) {
  if (!run.object_in_memory) return;
  try {
    std::optional<NameValueList> carried;
    if (run.search.instance_mode) {
      carried = carried_instance_variables(run, ps);
      run.memory.reset();
    }
    if (!carried && run.host.trace != nullptr) run.host.trace->variables_cleared();
    if (carried) {
      run.memory = std::move(carried);
    } else if (run.memory_spare) {
      // New empty lists, in the storage of the lists the last save released.
      run.memory = std::move(run.memory_spare);
      run.memory_spare.reset();
      run.memory->clear();
    } else {
      run.memory.emplace();
    }
  } catch (const std::bad_alloc&) {
    run.memory.reset();
    run.object_in_memory = false;
    run.variable_object = kNoMemoryObject;
    run.host.files->create_object(run.spec_path, kNoMemoryObject);
  }
}

// Tells the load's trace that the pattern of the slot `slot` found the line
// read last as a line of kind `kind`.
void trace_bound(LoadRun& run, TraceBound kind, std::string_view slot) {
  if (run.host.trace != nullptr)
    run.host.trace->bound(kind, slot, run.report_file.last_line_start());
}

// The slots of the start patterns a block is found by.
struct StartSlots {
  std::string_view start, skip;
};
constexpr StartSlots kStart1{"start pattern1", "skip start1"};
constexpr StartSlots kStart2{"start pattern2", "skip start2"};

// Scans for `pattern`, passing over found lines that also match `skip`.
int scan_start(LoadRun& run, PassState& ps, const std::string& pattern, const std::string& skip,
               StartSlots slots, bool range, int line_limit) {
  Scan scan = scan_of(run);
  int result = scan_for_pattern(scan, pattern, ScanMode::kStart, range, ps.data_pos, line_limit);
  while (result == 1 && !skip.empty() && match_text(run, skip) == kMatch) {
    trace_bound(run, TraceBound::kSkip, slots.skip);
    result = scan_for_pattern(scan, pattern, ScanMode::kStart, range, ps.data_pos, line_limit);
  }
  if (result > 0) trace_bound(run, TraceBound::kStart, slots.start);
  return result;
}

// Looks for the next instance of the current block. Returns 1 when found, 0
// when the pass ends here, or a status below kRunMustStop.
int locate_next_instance(LoadRun& run, PassState& ps) {
  run.instance_scan_on = true;
  Scan scan = scan_of(run);
  int result = scan_for_pattern(scan, run.search.start_next_instance, ScanMode::kStart, true,
                                ps.instance_pos, 0);
  if (result == kScanAtEnd || result == 0 || result == kScanRangeEnd) {
    ps.pass_again = ps.continue_after_instances;
    ps.instance_index = 0;
    run.instance_scan_on = false;
    if (result == kScanRangeEnd) return set_report_back(run, ps.block_pos);
    return 0;
  }
  trace_bound(run, TraceBound::kStart, "start next instance");
  ps.data_pos = ps.instance_pos;
  if (run.search.start_instance_rewind) step_back_line(run);
  return 1;
}

// Looks for the first instance of a new block; 1 when found, else 0.
int locate_first_instance(LoadRun& run, PassState& ps) {
  const SearchDef& s = run.search;
  ps.instance_pos = ps.data_pos;
  if (s.start_first_instance.empty()) return 1;
  Scan scan = scan_of(run);
  int result =
      scan_for_pattern(scan, s.start_first_instance, ScanMode::kStartStop1, true, ps.data_pos, 0);
  if (result == kScanAtEnd || result == 0 || result == kScanRangeEnd) {
    ps.pass_again = false;
    return 0;
  }
  trace_bound(run, TraceBound::kStart, "start first instance");
  ps.instance_pos = ps.data_pos;
  if (s.start_instance_rewind) step_back_line(run);
  return 1;
}

// Looks for the next block. Returns 1 when found, 0 when the pass ends here,
// or a status below kRunMustStop.
int locate_block(LoadRun& run, PassState& ps) {
  const SearchDef& s = run.search;
  run.instance_scan_on = false;
  run.max_start_line_on = s.max_start_pattern1_line >= 1;
  run.page_break_count = 0;
  int result = scan_start(run, ps, s.start_pattern1, s.skip_start1, kStart1, false, 0);
  run.max_start_line_on = false;
  if (result == kScanAtEnd) {
    ps.pass_again = false;
    return 0;
  }
  ps.block_pos = ps.data_pos;
  if (!s.start_pattern2.empty()) {
    status_line(run, kStatusDetail, "Continuing data search");
    result = scan_start(run, ps, s.start_pattern2, s.skip_start2, kStart2, true, s.start12_margin);
    if (result == kScanAtEnd) {
      ps.pass_again = false;
      return 0;
    }
    // Too far from the first start line, or out of range: the block is
    // abandoned and the next pass looks again from the line after its start.
    if (result == kScanPastLimit || result == kScanRangeEnd) {
      return set_report_back(run, ps.block_pos);
    }
    ps.start2_pos = ps.data_pos;
  }
  if (s.instance_mode) return locate_first_instance(run, ps);
  return 1;
}

// Reads the header values of the pass. "header pattern2" reads up to the
// "start pattern2" line, so without one it is skipped: the scan would go to a
// position of an earlier block (or the top) and the data search would start
// there, before the block, and an "all" search would find the same block
// again at every pass. In an instance search the data search starts at the
// instance, not where the header scans leave the report (at the block's start
// lines, which would give every instance the first one's data). Returns 0, or
// the status of a failed set-back.
int read_header_values(LoadRun& run, PassState& ps) {
  const SearchDef& s = run.search;
  const int64_t instance_start = run.report_file.tell();
  const bool header1 = !s.header_pattern.empty();
  const bool header2 = !s.header_pattern2.empty() && !s.start_pattern2.empty();
  if (header1) header_scan(run, ps, ps.header, ps.block_pos, s.header_pattern);
  if (header2) header_scan(run, ps, ps.header2, ps.start2_pos, s.header_pattern2);
  if (s.instance_mode && (header1 || header2)) return set_report_back(run, instance_start);
  return 0;
}

// A "table" search's data search and restart. Returns 0 or a status below
// kRunMustStop.
int run_table_pass(LoadRun& run, PassState& ps) {
  const SearchDef& s = run.search;
  if (s.stream_mode || s.equipment_mode) {
    int status =
        s.stream_mode ? iterate_streams(run, ps.data_pos) : iterate_equipment(run, ps.data_pos);
    if (run_must_stop(status)) return status;
    ps.pass_again = false;
    return 0;
  }
  int status = run_table_search(run);
  if (run_must_stop(status)) return status;
  if (run.host.trace != nullptr) run.host.trace->read_to(run.report_file.tell());
  if (s.instance_mode) {
    ps.pass_again = true;
    ps.continue_after_instances = s.table_continue;
    ++ps.instance_index;
    return set_report_back(run, ps.instance_pos);
  }
  if (!s.table_continue) {
    ps.pass_again = false;
  } else if (s.next_line_restart) {
    return set_report_back(run, ps.data_pos);
  }
  return 0;
}

// Where the pass after a saved "first" or "all" item looks.
int restart_after_save(LoadRun& run, PassState& ps) {
  const SearchDef& s = run.search;
  const bool all = s.search_flag == "all";
  if (s.instance_mode) {
    ps.pass_again = true;
    ps.continue_after_instances = all;
    ++ps.instance_index;
    return set_report_back(run, ps.instance_pos);
  }
  if (!all) {
    ps.pass_again = false;
    return 0;
  }
  if (s.next_line_restart) return set_report_back(run, ps.data_pos);
  if (!s.stop_pattern1.empty()) {
    if (int status = set_report_back(run, ps.data_pos); status != 0) return status;
    // The in-memory lists may be gone with the item save; the captures of
    // the stop line then have nowhere to go and are not stored.
    const bool keep = run.connectivity_pass;
    if (run.object_in_memory && !run.memory) run.connectivity_pass = true;
    int64_t unused = 0;
    Scan scan = scan_of(run);
    if (scan_for_pattern(scan, s.stop_pattern1, ScanMode::kStart, false, unused, 0) > 0)
      trace_bound(run, TraceBound::kStop, "stop pattern1");
    run.connectivity_pass = keep;
  }
  return 0;
}

// Moves the percentage within the search's share by how far into the report
// the block lies, so that a long search shows progress.
// Written only when the percentage changes: a search may have a block on
// every few lines.
void show_search_progress(LoadRun& run, PassState& ps) {
  if (ps.report_size <= 0 || run.progress_step <= 0) return;
  double within = std::min(1.0, static_cast<double>(run.report_file.tell()) / ps.report_size);
  int percent = static_cast<int>(run.progress + run.progress_step * within);
  if (percent > static_cast<int>(run.progress) && percent != ps.shown_percent) {
    ps.shown_percent = percent;
    run.host.status->write(percent, kStatusStage, ps.stage);
  }
}

// One search pass. Returns 0, or a status below kRunMustStop.
int run_search_pass(LoadRun& run, PassState& ps) {
  const SearchDef& s = run.search;
  if (poll_stop(run)) return kRunStopPressed;
  if (run.host.trace != nullptr) run.host.trace->begin_pass();
  status_line(run, kStatusDetail,
              s.search_flag == "table" ? "Starting tabular data search" : "Starting data search");
  if (run.item_list_saved) run.item_list = run.item_list_saved;
  run.item.special_type.clear();
  prepare_memory_variables(run, ps);

  int located = s.instance_mode && ps.instance_index > 0 ? locate_next_instance(run, ps)
                                                         : locate_block(run, ps);
  if (located != 1) return located;
  if (!run.summary.searches.empty()) ++run.summary.searches.back().blocks;
  show_search_progress(run, ps);
  status_line(run, kStatusDetail, "Completed a search request");
  if (int status = read_header_values(run, ps); status != 0) return status;

  if (s.search_flag == "table") return run_table_pass(run, ps);
  if (s.search_flag != "first" && s.search_flag != "all") {
    log_issue(run, s.search_object_name, "Invalid Search_flag:", s.search_flag, 1);
    return 0;
  }
  // Every item reads the block again from its data position, and so does the
  // look for "stop pattern1" after the save: the report remembers the block's
  // lines meanwhile, so that each is found and copied out of the read buffer
  // once.
  const RememberedLines block_lines(run.report_file, ps.data_pos);
  if (int status = run_item_search(run, ps.data_pos); run_must_stop(status)) return status;
  status_line(run, kStatusDetail, "Saving data");
  int saved = save_item(run, s.overwrite_variables ? kStoreReplace : kStoreAppend);
  if (run_must_stop(saved)) return saved;
  return restart_after_save(run, ps);
}

}  // namespace

std::string search_stage_text(const SearchDef& s) {
  return (s.search_flag == "table" ? "Loading tabular data relating to "
                                   : "Loading data relating to ") +
         s.item_model + " models";
}

int run_search_request(LoadRun& run) { return run_search_request(run, HeaderScanMode::kCarried); }

int run_search_request(LoadRun& run, HeaderScanMode mode) {
  run.definitions.clear();
  PassState ps;
  ps.mode = mode;
  std::error_code ec;
  ps.report_size = static_cast<int64_t>(std::filesystem::file_size(run.report_path, ec));
  if (ec) ps.report_size = 0;
  ps.stage = search_stage_text(run.search);
  ps.pass_again = true;
  while (ps.pass_again) {
    if (int status = run_search_pass(run, ps); status != 0) return status;
  }
  return 0;
}

}  // namespace kivra
