// The bottom of the engine: run statuses, the limits and codes every stage
// shares, and the run context that every stage may report through (status
// lines, the Stop button, the output report). Nothing here knows searches,
// patterns or variables.
#ifndef KIVRA_BASE_RUN_CONTEXT_H_
#define KIVRA_BASE_RUN_CONTEXT_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/object_file.h"
#include "host/selection_dialog.h"
#include "host/status.h"
#include "host/trace.h"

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

inline constexpr size_t kPathLimit = 255;  // longest path a run accepts
inline constexpr size_t kArgLimit = 511;   // longest argument of a load call
// Longest text piece: a report line piece, a slot text, a name or pattern
// element. Longer texts are cut (or refused) at this many characters.
inline constexpr size_t kPieceLimit = 1023;

// How a value is written to a slot or stored as a variable (the type codes
// of ObjectFiles::write_slot): replacing the text, appending it as a further
// line, or as a number with its text.
inline constexpr char kStoreReplace = 'c';
inline constexpr char kStoreAppend = 'x';
inline constexpr char kStoreNumber = 'f';

// The numbered lines of the status window.
enum StatusLine : int {
  kStatusStage = 3,   // what the run is doing
  kStatusDetail = 4,  // the step within it
};

// The host services one run uses. Not owned.
struct Host {
  ObjectFiles* files = nullptr;
  StatusWindow* status = nullptr;
  HostUtility* util = nullptr;
  Registry* registry = nullptr;
  SelectionDialog* dialog = nullptr;  // null: a preview's choice is confirmed as offered
  TraceSink* trace = nullptr;         // the load's trace; null when none is recorded
};

// Arguments of the latest load call.
struct LoadArgs {
  std::string spec, report, output, switches, selection;
};

// What a run found, for the summary a caller shows at its end: per search
// (in list order) the blocks located and the output items saved, and the
// entries written to the output report.
struct SearchSummary {
  std::string label;   // the search list entry
  std::string object;  // its search object
  int blocks = 0;
  int items = 0;
};
struct RunSummary {
  std::vector<SearchSummary> searches;
  int errors = 0;    // "AF_Error" lines and ERROR entries
  int warnings = 0;  // WARNING entries
};

// What every stage of a run may reach: the host services, the arguments of
// the load call, the files the run has open, its progress and the reason it
// gave up. Owned by the run; one thread at a time.
struct RunContext {
  Host host;
  LoadArgs args;
  std::string spec_path;    // the open specification object file
  std::string output_path;  // the open output object file (no extension)
  std::string report_path;
  bool spec_open = false;         // this run opened spec_path
  bool output_open = false;       // this run opened or created output_path
  std::FILE* log_file = nullptr;  // the output report, while open
  std::string log_path;           // its path
  // The timing report the load call writes after the run; empty when none
  // (a run whose files are not distinct empties it).
  std::string timing_report;
  // Set by the caller: an existing output object file is replaced by what
  // the run writes (once it is kept) instead of added to.
  bool replace_output = false;
  bool output_existed = false;  // the output object file existed at the run's start
  double progress = 0;
  double progress_step = 0;
  std::string final_message;  // the reason shown when the run gave up
  RunSummary summary;
};

// Pumps the host's events; non-zero when the user pressed Stop.
int poll_stop(RunContext& run);
// Writes a status line at the current progress.
void status_line(RunContext& run, StatusLine line, std::string_view text);
// Shows why the run is ending, and keeps it as the run's final message.
void show_final_message(RunContext& run, std::string_view message);
// Output report entries: an "AF_Error" line (returns 1), or an error or
// warning about `context`. Nothing is written while no output report is open.
int log_af_error(RunContext& run, std::string_view message, std::string_view detail);
void log_issue(RunContext& run, std::string_view context, std::string_view message,
               std::string_view detail, int error);

}  // namespace kivra

#endif  // KIVRA_BASE_RUN_CONTEXT_H_
