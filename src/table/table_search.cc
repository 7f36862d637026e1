#include "table/table_search.h"

namespace kivra {

// Tables are not read yet: a table search finds nothing.
int run_table_search(CaptureRun&) { return 0; }

}  // namespace kivra
