#include "run/search_loop.h"

namespace kivra {

int run_search_request(LoadRun&) { return 0; }

}  // namespace kivra
