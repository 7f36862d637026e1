#include "run/run_load.h"

#include <filesystem>
#include <new>
#include <string>

#include "capture/units.h"
#include "connectivity/connectivity.h"
#include "host/object_file_queue.h"
#include "host/text_list.h"
#include "run/search_loop.h"
#include "spec/global_spec.h"
#include "spec/search_object.h"

namespace kivra {
namespace {

int give_up(LoadRun& run, std::string_view message, int status) {
  show_final_message(run, message);
  return status;
}

std::string read_spec_slot(LoadRun& run, std::string_view file, std::string_view object,
                           std::string_view slot) {
  std::string text;
  double number = 0;
  run.host.files->read_slot(file, object, slot, text, number);
  return text;
}

// Reads the preview search list from the selection file; false when it
// cannot be read (the run then loads every search of the specification).
// The specification stays open: it holds what the run wrote so far.
bool read_preview_list(LoadRun& run) {
  return read_preview_search_list(*run.host.files, run.args.selection, *run.search_list);
}

// The name of the search object for a search label.
std::string resolve_search(LoadRun& run, const std::string& label, bool preview) {
  if (!preview) return read_spec_slot(run, run.spec_path, run.search_list_object, label);
  return read_preview_search(*run.host.files, run.args.selection, label);
}

void drop_search_lists(LoadRun& run) {
  run.memory.reset();
  run.units_of_search.reset();
}

// A line of the report longer than 1023 characters is read in pieces, each
// a line for the patterns: a value across the cut is cut. Told once a run,
// in an entry naming `context`, as soon as a stage has read such a line.
void warn_of_long_line(LoadRun& run, std::string_view context) {
  if (int64_t line = run.report_file.take_long_line_notice(); line != 0) {
    log_issue(run, context, "Line longer than 1023 characters read in pieces of 1023",
              "line " + std::to_string(line) + " of " + run.report_path, 0);
  }
}

// One search of the list. Returns 0 to go on, or the status the run ended with.
int run_one_search(LoadRun& run, const std::string& label, bool preview) {
  std::string name = resolve_search(run, label.substr(0, kPieceLimit), preview);
  if (name.size() > kPieceLimit) name.resize(kPieceLimit);
  run.summary.searches.push_back({label, name});
  // Without its object the search would run on empty patterns, which match
  // every line of the report: it is skipped.
  if (!run.host.files->object_exists(run.spec_path, name)) {
    log_issue(run, name, "search object \"" + name + "\" not found", "search list entry " + label,
              1);
    run.progress += run.progress_step;
    return 0;
  }
  if (int status = read_search_object(run, name); run_must_stop(status)) return kRunNoMemory;

  if (!run.search.units_object.empty()) {
    run.units_of_search = run.host.files->load_members(run.spec_path, run.search.units_object);
    if (!run.units_of_search) {
      log_af_error(run, "Unable to create a list of units- Out of memory", "");
      return kRunNoMemory;
    }
    merge_search_units(run);
  }
  run.item_list_saved = run.item_list;
  if (run.host.trace != nullptr)
    run.host.trace->begin_search(run.search.search_object_name, run.search.search_flag);
  status_line(run, kStatusStage, search_stage_text(run.search));
  int status = run_search_request(run);
  warn_of_long_line(run, name);
  if (run_must_stop(status)) return status;
  run.progress += run.progress_step;
  return 0;
}

int run_searches(LoadRun& run, bool preview) {
  std::string label;
  while (run.search_list && !run.search_list->empty()) {
    // Stop seen by the report reader within a scan ended that scan as at
    // the end of the report.
    if (run.report_file.stopped() || poll_stop(run)) return kRunStopPressed;
    drop_search_lists(run);
    if (!run.report_file.rewind()) {
      log_af_error(run, "Unable to rewind the file", "");
      return kRunReportError;
    }
    if (take_first_item(*run.search_list, label) == kTextListEmpty) break;
    if (int status = run_one_search(run, label, preview); status != 0) return status;
  }
  return run.report_file.stopped() ? kRunStopPressed : 0;
}

// The searches, with the writes of the output items applied in a thread of
// their own while the report is read. No caller of those writes looks at
// their result; a trace of the load records each write as it is made, so a
// traced load writes directly.
int run_searches_queued(LoadRun& run, bool preview) {
  if (run.host.trace != nullptr || !run.output_open) return run_searches(run, preview);
  ObjectFiles* direct = run.host.files;
  std::error_code ec;
  const auto report_bytes = static_cast<int64_t>(std::filesystem::file_size(run.report_path, ec));
  QueuedObjectFiles queued(*direct, run.output_path,
                           QueuedObjectFiles::direct_writes_for(ec ? 0 : report_bytes));
  struct Restore {
    LoadRun& run;
    ObjectFiles* files;
    ~Restore() { run.host.files = files; }
  } restore{run, direct};
  run.host.files = &queued;
  const int status = run_searches(run, preview);
  queued.drain();  // throws what a queued write threw
  return status;
}

void finish_run(LoadRun& run) {
  ObjectFiles& files = *run.host.files;
  files.store_members(run.output_path, kUnitsObject, *run.units_list);
  drop_search_lists(run);
  run.units_list.reset();
  finish_parent_objects(run, "_parent_object_");
  run.host.status->activate_stop_button(0);
  run.host.status->write(95, kStatusStage, "Completed loading data");
  run.host.status->write(95, kStatusDetail, "");
}

}  // namespace

void reset_run_state(LoadRun& run) {
  run.report_file.close();
  run.log_file = nullptr;
  run.table_lines.reset();
  run.memory.reset();
  run.units_list.reset();
  run.units_of_search.reset();
  run.search_list.reset();
  run.item_list.reset();
  run.item_list_saved.reset();
  run.refiner_list.reset();
  run.refiner_list_saved.reset();
  run.spec_path.clear();
  run.output_path.clear();
  run.spec_open = false;
  run.output_open = false;
  run.final_message.clear();
  run.log_path.clear();
  run.output_existed = false;
  run.summary = RunSummary{};
  run.ended = false;
}

namespace {

// The steps of a load. Every failure returns its status at once, so that
// run_load alone ends the run.
int run_load_steps(LoadRun& run, std::string_view spec_argument) {
  reset_run_state(run);
  run.host.status->init("Load Simulator Data", "RDM_TEV", "RDM_REPORT");

  std::string spec(run.args.spec.empty() ? spec_argument : run.args.spec);
  if (spec.empty()) return give_up(run, "No input file in the command line", kRunFileError);
  run.spec_path = spec;
  run.progress = 0;
  status_line(run, kStatusDetail, "Initializing");
  if (spec.size() > kPathLimit || run.host.files->open(run.spec_path) != 0) {
    return give_up(run, "Cannot open the input file", kRunFileError);
  }
  run.spec_open = true;

  if (int status = read_global_spec(run); run_must_stop(status)) return status;
  if (run.host.trace != nullptr) run.host.trace->begin_load(run.report_path);
  run.host.files->open(run.output_path);  // already open: keeps its working copy
  determine_connectivity(run, run.input_type);
  warn_of_long_line(run, run.input_type);

  run.search_list.emplace();
  run.item_list.emplace();
  run.item_list_saved.emplace();
  run.refiner_list.emplace();
  run.refiner_list_saved.emplace();
  run.units_list.emplace();

  run.search_list_object =
      run.args.switches.empty() ? std::string(kAllSearches) : run.args.switches;
  bool preview = run.search_list_object.rfind("-p", 0) == 0;
  if (preview) {
    run.search_list_object = kPreviewSearches;
    if (!read_preview_list(run)) {
      preview = false;
      run.search_list_object = kAllSearches;
      status_line(run, kStatusDetail, "Preview error, will run full search.");
    }
  }
  if (!preview &&
      run.host.files->slot_names(run.spec_path, run.search_list_object, *run.search_list) != 0) {
    return give_up(run, "Search items error: " + run.search_list_object, kRunSearchListError);
  }

  run.progress = 5;
  int count = count_items(*run.search_list);
  if (count > 0) {
    run.progress_step = 90.0 / count;
  } else {
    status_line(run, kStatusStage, "No search is specified");
  }
  status_line(run, kStatusDetail, "Initializing the data loading process");
  run.host.status->activate_stop_button(1);

  if (int status = run_searches_queued(run, preview); status != 0) return status;
  finish_run(run);
  return end_run(run, 0);
}

}  // namespace

int run_load(LoadRun& run, std::string_view spec_argument) {
  WaitCursorScope cursor(run.host.util);
  try {
    const int status = run_load_steps(run, spec_argument);
    if (run_must_stop(status) && !run.ended) end_run(run, 1);
    return status;
  } catch (const std::bad_alloc&) {
    // Memory ran out somewhere in the run: it ends as every failure does.
    try {
      if (!run.ended) {
        show_final_message(run, "Not enough memory");
        end_run(run, 1);
      }
    } catch (const std::bad_alloc&) {
    }
    return kRunNoMemory;
  }
}

}  // namespace kivra
