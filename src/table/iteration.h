// Table searches repeated once per stream or per equipment item of the
// flowsheet lists ("stream_list", "_equipment_").
#ifndef KIVRA_TABLE_ITERATION_H_
#define KIVRA_TABLE_ITERATION_H_

#include "capture/variable_store.h"

namespace kivra {

// Each returns 0 to go on, or a status below kRunMustStop.
int iterate_streams(CaptureRun& run);
int iterate_equipment(CaptureRun& run);

}  // namespace kivra

#endif  // KIVRA_TABLE_ITERATION_H_
