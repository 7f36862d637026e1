// Table searches repeated once per stream or per equipment item of the
// flowsheet lists ("stream_list", "_equipment_").
#ifndef KIVRA_CAPTURE_ITERATION_H_
#define KIVRA_CAPTURE_ITERATION_H_

#include "run/load_run.h"

namespace kivra {

// Each returns 0 to go on, or a status below kRunMustStop.
int iterate_streams(LoadRun& run);
int iterate_equipment(LoadRun& run);

}  // namespace kivra

#endif  // KIVRA_CAPTURE_ITERATION_H_
