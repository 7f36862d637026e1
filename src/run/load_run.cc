/*
 * Adapts a load run for pattern scanning.
 */
#include "run/load_run.h"

#include "capture/variables.h"

namespace kivra {

// run serves as both context and scan state.
Scan scan_of(LoadRun& run) { return Scan{run, run, run.search, run.item, variable_sink(run)}; }

}  // namespace kivra
