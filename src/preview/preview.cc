#include "preview/preview.h"

namespace kivra {

// No model scan or selection dialog yet: the load goes on, and without a
// preview search list in the selection file it runs every search.
int preview_and_select(CaptureRun&, intptr_t, std::string_view, std::string_view, bool, bool) {
  return 1;
}

}  // namespace kivra
