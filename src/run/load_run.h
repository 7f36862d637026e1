// The state of one load run: a thin aggregate of the slices each folder
// owns (base/run_context.h, pattern/scanner.h, spec/search_def.h,
// capture/variable_store.h) and the lists of the run driver. The one
// process-wide instance lives only at the exported entry points.
#ifndef KIVRA_RUN_LOAD_RUN_H_
#define KIVRA_RUN_LOAD_RUN_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/run_context.h"
#include "capture/variable_store.h"

namespace kivra {

struct LoadRun : CaptureRun {
  // Lists of the run. Absent (nullopt) until allocated.
  std::string search_list_object;
  std::optional<std::string> search_list;
  std::optional<std::string> item_list_saved;
  std::optional<std::string> refiner_list, refiner_list_saved;
  bool ended = false;  // end_run has run for this run
};

// A scan over the run: its context, scan state, the current search's and
// item's bounds, with found captures going to the variable store.
Scan scan_of(LoadRun& run);

// Ends the run: closes (or on `cancel` discards) its files and releases its
// lists. Returns kRunNormalEnd, kRunFileError or kRunCancelled. Called by the
// run driver only (run_load.cc).
int end_run(LoadRun& run, int cancel);

}  // namespace kivra

#endif  // KIVRA_RUN_LOAD_RUN_H_
