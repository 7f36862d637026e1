#include "table/iteration.h"

namespace kivra {

// The per-stream and per-equipment table searches are not built yet.
int iterate_streams(CaptureRun&) { return 0; }
int iterate_equipment(CaptureRun&) { return 0; }

}  // namespace kivra
