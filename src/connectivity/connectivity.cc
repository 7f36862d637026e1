#include "connectivity/connectivity.h"

namespace kivra {

// No simulator family has a connectivity reader yet: nothing is read.
int determine_connectivity(CaptureRun&, std::string_view) { return 0; }

}  // namespace kivra
