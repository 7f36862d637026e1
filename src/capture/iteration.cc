#include "capture/iteration.h"

namespace kivra {

// The per-stream and per-equipment table searches are not built yet.
int iterate_streams(LoadRun&) { return 0; }
int iterate_equipment(LoadRun&) { return 0; }

}  // namespace kivra
