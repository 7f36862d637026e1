// Status window messages and output report entries.
#include "base/run_context.h"

#include <string>

namespace kivra {
namespace {

// The cast drops the fraction, so 99.9 shows as 99 and 100 appears only once progress has reached
// it.
int percent_of(const RunContext& run) { return static_cast<int>(run.progress); }

void write_log(RunContext& run, const std::string& text) {
  if (run.log_file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), run.log_file);
}

}  // namespace

// Events are pumped before the button is read, so that a click still waiting in the queue can be
// noticed by this same poll.
int poll_stop(RunContext& run) {
  run.host.util->process_events();
  run.host.util->wait_cursor(2);
  return run.host.status->is_stop_pressed();
}

void status_line(RunContext& run, StatusLine line, std::string_view text) {
  run.host.status->write(percent_of(run), line, text);
}

// Replaces any earlier reason, whereas log_af_error keeps the first one.
void show_final_message(RunContext& run, std::string_view message) {
  run.final_message.assign(message);
  run.host.status->write(100, kStatusStage, "Completed loading data");
  run.host.status->write(100, kStatusDetail, message);
  run.host.util->pause(500L * 10000L);
}

int log_af_error(RunContext& run, std::string_view message, std::string_view detail) {
  // The run usually ends right after such an error: this is its reason.
  if (run.final_message.empty() && run.log_file != nullptr) {
    run.final_message.assign(message).append(detail);
  }
  std::string text = "AF_Error: ";
  text.append(message).append(detail).push_back('\n');
  // Counted only while a report is open, so the summary agrees with the entries written.
  if (run.log_file != nullptr) ++run.summary.errors;
  write_log(run, text);
  return 1;
}

// The entry opens with a newline and ends without one: "case", "bad flag" and "al" with error 1
// give "ERROR:   case, bad flag, al" on a new line.
void log_issue(RunContext& run, std::string_view context, std::string_view message,
               std::string_view detail, int error) {
  std::string text = error ? "\nERROR:   " : "\nWARNING: ";
  text.append(context).append(", ").append(message).append(", ").append(detail);
  if (run.log_file != nullptr) ++(error ? run.summary.errors : run.summary.warnings);
  write_log(run, text);
}

}  // namespace kivra
