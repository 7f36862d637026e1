// Preview of the simulator models a report holds, and the user's choice of
// the models whose searches are to run.
#ifndef KIVRA_PREVIEW_PREVIEW_H_
#define KIVRA_PREVIEW_PREVIEW_H_

#include <cstdint>
#include <string_view>

#include "capture/variable_store.h"

namespace kivra {

// Returns non-zero when the load is to go on.
int preview_and_select(CaptureRun& run, intptr_t parent, std::string_view spec,
                       std::string_view selection, bool skip_scan, bool show_dialog);

}  // namespace kivra

#endif  // KIVRA_PREVIEW_PREVIEW_H_
