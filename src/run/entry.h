// The load and copy calls behind the exported functions, over an explicit
// run so that they can be tested with fakes.
#ifndef KIVRA_RUN_ENTRY_H_
#define KIVRA_RUN_ENTRY_H_

#include <cstdint>
#include <string>

#include "host/selection_dialog.h"
#include "run/load_run.h"

namespace kivra {

// Preview options of a switches text: set only for a text beginning "-p".
struct PreviewSwitch {
  bool preview = false;
  bool skip_scan = false;    // 'd' in the third or fourth character
  bool show_dialog = false;  // 's' in the third or fourth character
};
PreviewSwitch parse_preview_switch(const char* switches);

// Result of a load call, with the status of the run when one took place.
struct LoadOutcome {
  int result = 0;  // 1 when a load run took place
  bool ran = false;
  int status = 0;              // the run's status when ran
  bool declined = false;       // the user declined the preview's dialog
  std::string timing_failure;  // why the timing report was not written whole; empty when it was
};

// The timing report a load call writes after its run, in the working folder.
inline constexpr const char* kTimingReport = "time.rpt";

LoadOutcome load_data(LoadRun& run, intptr_t parent, const char* spec, const char* report,
                      const char* output, const char* switches, const char* selection);
int load_data_args(LoadRun& run, intptr_t parent, const char* const* args, int count);
int copy_data(ObjectFiles& files, HostUtility& util, const char* source, const char* destination);

// The process-wide run of the exported functions and the command line.
LoadRun& process_load_run();
// The outcome of the latest load call made through the process-wide run.
const LoadOutcome& process_last_outcome();
LoadOutcome process_load_data(intptr_t parent, const char* spec, const char* report,
                              const char* output, const char* switches, const char* selection);
// The selection dialog of the process-wide run, to be answered beforehand.
TerminalSelectionDialog& process_selection_dialog();
// Terminal status output of the process-wide run: line 4 shown too when verbose.
void set_status_verbose(bool verbose);
// No terminal status output at all (errors are still reported by the caller).
void set_status_quiet(bool quiet);

}  // namespace kivra

#endif  // KIVRA_RUN_ENTRY_H_
