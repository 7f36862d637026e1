// The end of a run: its files closed or discarded, its lists released.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "run/load_run.h"

namespace kivra {
namespace {

// Closes the report and the output report. Returns the failure, empty when
// none, of an output report whose entries could not all be written (a full
// disk shows only at the flush of the close).
std::string close_report_files(LoadRun& run) {
  run.report_file.close();
  if (run.log_file == nullptr) return "";
  errno = 0;
  bool written = std::ferror(run.log_file) == 0;
  int saved = errno;
  if (std::fclose(run.log_file) != 0 && written) {
    written = false;
    saved = errno;
  }
  run.log_file = nullptr;
  if (written) return "";
  return "Cannot write output report file: " + run.log_path + ": " +
         (saved != 0 ? std::strerror(saved) : "write error");
}

void close_spec(LoadRun& run) {
  if (run.spec_open) run.host.files->close_discard(run.spec_path);
  run.spec_open = false;
}

// Normal closing: the output object file keeps what the run wrote. Every
// write of the run reaches the disk here, so a failed close loses the run's
// output: false then, with the reason kept.
bool close_files(LoadRun& run) {
  run.host.status->write(95, kStatusStage, "Closing Simulation file");
  close_spec(run);
  run.host.status->write(96, kStatusStage, "Closing temporary files");
  // Another process holding the output makes the close wait a few seconds:
  // the detail line says for what.
  run.host.files->set_wait_notice(
      [&run](std::string_view text) { run.host.status->write(96, kStatusDetail, text); });
  bool kept = !run.output_open || run.host.files->close_keep(run.output_path) == 0;
  run.host.files->set_wait_notice(nullptr);
  run.output_open = false;
  if (!kept) {
    run.final_message = "Cannot write output object file: " + run.host.files->last_error();
    run.host.status->write(96, kStatusDetail, run.final_message);
  }
  if (std::string failure = close_report_files(run); !failure.empty()) {
    if (kept) {
      run.final_message = failure;
      run.host.status->write(96, kStatusDetail, failure);
    }
    kept = false;
  }
  return kept;
}

void release_lists(LoadRun& run) {
  run.search_list.reset();
  run.item_list.reset();
  run.item_list_saved.reset();
  run.refiner_list.reset();
  run.refiner_list_saved.reset();
  run.memory.reset();
  run.memory_spare.reset();
  run.units_of_search.reset();
  run.units_list.reset();
  run.search.clear_variables_list.reset();
  run.table_lines.reset();
}

}  // namespace

int end_run(LoadRun& run, int cancel) {
  run.ended = true;
  release_lists(run);
  bool created_output = run.output_open;
  bool kept = true;
  if (cancel) {
    run.host.status->write(98, kStatusStage, "Cancelling operation...");
    if (run.final_message.empty()) run.final_message = "Cancelling operation...";
    close_spec(run);
    if (run.output_open) run.host.files->close_discard(run.output_path);
    run.output_open = false;
    close_report_files(run);
  } else {
    kept = close_files(run);
  }
  run.host.status->write(100, kStatusStage, "Closing application");
  run.host.util->pause(300L * 10000L);
  run.host.status->close();
  if (cancel) {
    // Only a file this run opened is handed on: a run that failed before it
    // reached the output object file must not touch the previous run's.
    if (created_output) run.host.files->after_cancel(run.output_path);
    return kRunCancelled;
  }
  return kept ? kRunNormalEnd : kRunFileError;
}

}  // namespace kivra
