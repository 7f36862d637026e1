// One load run over all the searches of a mapping specification.
#ifndef KIVRA_RUN_RUN_LOAD_H_
#define KIVRA_RUN_RUN_LOAD_H_

#include <string_view>

#include "preview/preview.h"
#include "run/load_run.h"

namespace kivra {

inline constexpr std::string_view kAllSearches = "_s_all_";
inline constexpr std::string_view kUnitsObject = "_units_object_";

// Runs one load with the specification at `spec_path` (run.args.spec wins
// when not empty). Returns kRunNormalEnd or the status the run stopped with;
// the run has been ended (end_run) on every way out: this is the one place
// that ends a run.
int run_load(LoadRun& run, std::string_view spec_path);

// Forgets what the previous run left: files, lists and the two paths.
void reset_run_state(LoadRun& run);

}  // namespace kivra

#endif  // KIVRA_RUN_RUN_LOAD_H_
