// The search request loop: runs one search pass by pass. Each pass locates the
// next block (or instance) of the search in the report, reads its header
// values, runs the data search of the search's kind, saves the output item and
// decides where the next pass looks.
#include "run/search_loop.h"

#include <string>

#include "capture/output_items.h"
#include "pattern/matcher.h"
#include "pattern/scanner.h"
#include "table/iteration.h"
#include "table/table_search.h"

namespace kivra {
namespace {

// Scan kinds of scan_for_pattern.
constexpr int kStartScan = 0;
constexpr int kStartScanStop1 = 2;

constexpr std::string_view kNoMemoryObject = "_object_no_memory_";

// The header scans of one search, kept from pass to pass.
struct PassState {
  HeaderScanMode mode = HeaderScanMode::kCarried;
  HeaderScanCache header;
  HeaderScanCache header2;
  std::string saved_line;  // the line the header scan must leave current; reused
};

void header_scan(LoadRun& run, PassState& state, HeaderScanCache& cache, int64_t pos,
                 const std::string& pattern) {
  state.saved_line.assign(run.cur_line);
  if (state.mode == HeaderScanMode::kFromTop) {
    scan_header(run, pos, pattern);
  } else {
    scan_header_cached(run, cache, pos, pattern);
  }
  run.cur_line.swap(state.saved_line);
}

int set_report_back(LoadRun& run, int64_t pos) {
  if (run.report_file.seek(pos)) return 0;
  log_af_error(run, "Unable to rewind the file", "");
  end_run(run, 1);
  return kRunReportError;
}

// The in-memory variables that an instance hands on to the next one.
std::optional<NameValueList> carried_instance_variables(LoadRun& run) {
  const SearchDef& s = run.search;
  if (s.save_instance_variables.empty() || run.instance_index <= 0 || !run.memory) return {};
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
void prepare_memory_variables(LoadRun& run) {
  if (!run.object_in_memory) return;
  try {
    std::optional<NameValueList> carried;
    if (run.search.instance_mode) {
      carried = carried_instance_variables(run);
      run.memory.reset();
    }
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

// Scans for `pattern`, passing over found lines that also match `skip`.
int scan_start(LoadRun& run, const std::string& pattern, const std::string& skip, bool range,
               int line_limit) {
  int result = scan_for_pattern(run, pattern, kStartScan, range, run.data_pos, line_limit);
  while (result == 1 && !skip.empty() && match_text(run, skip) == kMatch)
    result = scan_for_pattern(run, pattern, kStartScan, range, run.data_pos, line_limit);
  return result;
}

// Looks for the next instance of the current block. Returns 1 when found, 0
// when the pass ends here, or a status below kRunMustStop.
int locate_next_instance(LoadRun& run) {
  run.instance_scan_on = true;
  int result = scan_for_pattern(run, run.search.start_next_instance, kStartScan, true,
                                run.instance_pos, 0);
  if (result == -1 || result == 0 || result == -3) {
    run.pass_again = run.continue_after_instances;
    run.instance_index = 0;
    run.instance_scan_on = false;
    if (result == -3) return set_report_back(run, run.block_pos);
    return 0;
  }
  run.data_pos = run.instance_pos;
  if (run.search.start_instance_rewind) step_back_line(run);
  return 1;
}

// Looks for the first instance of a new block; 1 when found, else 0.
int locate_first_instance(LoadRun& run) {
  const SearchDef& s = run.search;
  run.instance_pos = run.data_pos;
  if (s.start_first_instance.empty()) return 1;
  int result = scan_for_pattern(run, s.start_first_instance, kStartScanStop1, true, run.data_pos, 0);
  if (result == -1 || result == 0 || result == -3) {
    run.pass_again = false;
    return 0;
  }
  run.instance_pos = run.data_pos;
  if (s.start_instance_rewind) step_back_line(run);
  return 1;
}

// Looks for the next block. Returns 1 when found, 0 when the pass ends here,
// or a status below kRunMustStop.
int locate_block(LoadRun& run) {
  const SearchDef& s = run.search;
  run.instance_scan_on = false;
  run.max_start_line_on = s.max_start_pattern1_line >= 1;
  run.page_break_count = 0;
  int result = scan_start(run, s.start_pattern1, s.skip_start1, false, 0);
  run.max_start_line_on = false;
  if (result == -1) {
    run.pass_again = false;
    return 0;
  }
  run.block_pos = run.data_pos;
  if (!s.start_pattern2.empty()) {
    status_line(run, 4, "Continuing data search");
    result = scan_start(run, s.start_pattern2, s.skip_start2, true, s.start12_margin);
    if (result == -1) {
      run.pass_again = false;
      return 0;
    }
    // Too far from the first start line, or out of range: the block is
    // abandoned and the next pass looks again from the line after its start.
    if (result == -2 || result == -3) return set_report_back(run, run.block_pos);
    run.start2_pos = run.data_pos;
  }
  if (s.instance_mode) return locate_first_instance(run);
  return 1;
}

// Reads the header values of the pass. "header pattern2" reads up to the
// "start pattern2" line, so without one it is skipped: the scan would go to a
// position of an earlier block (or the top) and the data search would start
// there, before the block, and an "all" search would find the same block
// again at every pass. In an instance search the data search starts at the
// instance, not where the header scans leave the report (at the block's start
// lines, which would give every instance the first one's data). Returns 0, or
// the status of a failed set-back after the run was ended.
int read_header_values(LoadRun& run, PassState& state) {
  const SearchDef& s = run.search;
  const int64_t instance_start = run.report_file.tell();
  const bool header1 = !s.header_pattern.empty();
  const bool header2 = !s.header_pattern2.empty() && !s.start_pattern2.empty();
  if (header1) header_scan(run, state, state.header, run.block_pos, s.header_pattern);
  if (header2) header_scan(run, state, state.header2, run.start2_pos, s.header_pattern2);
  if (s.instance_mode && (header1 || header2)) return set_report_back(run, instance_start);
  return 0;
}

int fail(LoadRun& run, int status) {
  end_run(run, 1);
  return status;
}

// A "table" search's data search and restart. Returns 0 or a status below
// kRunMustStop.
int run_table_pass(LoadRun& run) {
  const SearchDef& s = run.search;
  if (s.stream_mode || s.equipment_mode) {
    int status = s.stream_mode ? iterate_streams(run, run.data_pos)
                               : iterate_equipment(run, run.data_pos);
    if (run_must_stop(status)) return fail(run, status);
    run.pass_again = false;
    return 0;
  }
  int status = run_table_search(run);
  if (run_must_stop(status)) return fail(run, status);
  if (s.instance_mode) {
    run.pass_again = true;
    run.continue_after_instances = s.table_continue;
    ++run.instance_index;
    return set_report_back(run, run.instance_pos);
  }
  if (!s.table_continue) {
    run.pass_again = false;
  } else if (s.next_line_restart) {
    return set_report_back(run, run.data_pos);
  }
  return 0;
}

// Where the pass after a saved "first" or "all" item looks.
int restart_after_save(LoadRun& run) {
  const SearchDef& s = run.search;
  const bool all = s.search_flag == "all";
  if (s.instance_mode) {
    run.pass_again = true;
    run.continue_after_instances = all;
    ++run.instance_index;
    return set_report_back(run, run.instance_pos);
  }
  if (!all) {
    run.pass_again = false;
    return 0;
  }
  if (s.next_line_restart) return set_report_back(run, run.data_pos);
  if (!s.stop_pattern1.empty()) {
    if (int status = set_report_back(run, run.data_pos); status != 0) return status;
    // The in-memory lists may be gone with the item save; the captures of
    // the stop line then have nowhere to go and are not stored.
    const bool keep = run.connectivity_pass;
    if (run.object_in_memory && !run.memory) run.connectivity_pass = true;
    int64_t unused = 0;
    scan_for_pattern(run, s.stop_pattern1, kStartScan, false, unused, 0);
    run.connectivity_pass = keep;
  }
  return 0;
}

// One search pass. Returns 0, or a status below kRunMustStop after the run
// has been ended.
int run_search_pass(LoadRun& run, PassState& state) {
  const SearchDef& s = run.search;
  if (poll_stop(run)) return fail(run, kRunStopPressed);
  status_line(run, 4, s.search_flag == "table" ? "Starting tabular data search"
                                               : "Starting data search");
  if (run.item_list_saved) run.item_list = run.item_list_saved;
  run.item.special_type.clear();
  prepare_memory_variables(run);

  int located = s.instance_mode && run.instance_index > 0 ? locate_next_instance(run)
                                                          : locate_block(run);
  if (located != 1) return located;
  status_line(run, 4, "Completed a search request");
  if (int status = read_header_values(run, state); status != 0) return status;

  if (s.search_flag == "table") return run_table_pass(run);
  if (s.search_flag != "first" && s.search_flag != "all") {
    log_issue(run, s.search_object_name, "Invalid Search_flag:", s.search_flag, 1);
    return 0;
  }
  if (int status = run_item_search(run); run_must_stop(status)) return status;
  status_line(run, 4, "Saving data");
  int saved = save_item(run, s.overwrite_variables ? 'c' : 'x');
  if (run_must_stop(saved)) return fail(run, saved);
  return restart_after_save(run);
}

}  // namespace

int run_search_request(LoadRun& run) { return run_search_request(run, HeaderScanMode::kCarried); }

int run_search_request(LoadRun& run, HeaderScanMode mode) {
  run.definitions.clear();
  run.pass_again = true;
  if (run.search.instance_mode) run.instance_index = 0;
  PassState state;
  state.mode = mode;
  while (run.pass_again) {
    if (int status = run_search_pass(run, state); status != 0) return status;
  }
  return 0;
}

}  // namespace kivra
