// Status window messages, output report entries and the end of a run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "run/load_run.h"

namespace kivra {
namespace {

int percent_of(const LoadRun& run) { return static_cast<int>(run.progress); }

void write_log(LoadRun& run, const std::string& text) {
  if (run.log_file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), run.log_file);
}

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
  run.host.status->write(95, 3, "Closing Simulation file");
  close_spec(run);
  run.host.status->write(96, 3, "Closing temporary files");
  // Another process holding the output makes the close wait a few seconds:
  // the detail line says for what.
  run.host.files->set_wait_notice([&run](std::string_view text) {
    run.host.status->write(96, 4, text);
  });
  bool kept = !run.output_open || run.host.files->close_keep(run.output_path) == 0;
  run.host.files->set_wait_notice(nullptr);
  run.output_open = false;
  if (!kept) {
    run.final_message = "Cannot write output object file: " + run.host.files->last_error();
    run.host.status->write(96, 4, run.final_message);
  }
  if (std::string failure = close_report_files(run); !failure.empty()) {
    if (kept) {
      run.final_message = failure;
      run.host.status->write(96, 4, failure);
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

int poll_stop(LoadRun& run) {
  run.host.util->process_events();
  run.host.util->wait_cursor(2);
  return run.host.status->is_stop_pressed();
}

void status_line(LoadRun& run, int line, std::string_view text) {
  run.host.status->write(percent_of(run), line, text);
}

void show_final_message(LoadRun& run, std::string_view message) {
  run.final_message.assign(message);
  run.host.status->write(100, 3, "Completed loading data");
  run.host.status->write(100, 4, message);
  run.host.util->pause(500L * 10000L);
}

int log_af_error(LoadRun& run, std::string_view message, std::string_view detail) {
  // The run usually ends right after such an error: this is its reason.
  if (run.final_message.empty() && run.log_file != nullptr) {
    run.final_message.assign(message).append(detail);
  }
  std::string text = "AF_Error: ";
  text.append(message).append(detail).push_back('\n');
  write_log(run, text);
  return 1;
}

void log_issue(LoadRun& run, std::string_view context, std::string_view message,
               std::string_view detail, int error) {
  std::string text = error ? "\nERROR:   " : "\nWARNING: ";
  text.append(context).append(", ").append(message).append(", ").append(detail);
  write_log(run, text);
}

int end_run(LoadRun& run, int cancel) {
  run.ended = true;
  release_lists(run);
  bool created_output = run.output_open;
  bool kept = true;
  if (cancel) {
    run.host.status->write(98, 3, "Cancelling operation...");
    if (run.final_message.empty()) run.final_message = "Cancelling operation...";
    close_spec(run);
    if (run.output_open) run.host.files->close_discard(run.output_path);
    run.output_open = false;
    close_report_files(run);
  } else {
    kept = close_files(run);
  }
  run.host.status->write(100, 3, "Closing application");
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
