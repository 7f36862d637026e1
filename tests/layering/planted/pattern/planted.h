// A planted violation for the layering check: the matcher's folder reaching
// up to the run driver. The check must name this include.
#include "pattern/fine.h"
#include "run/load_run.h"
