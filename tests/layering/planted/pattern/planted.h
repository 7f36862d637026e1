// A planted violation for the layering check: the matcher's folder reaching
// up to the run driver, and reaching the test-only code. The check must name
// both includes.
#include "pattern/fine.h"
#include "run/load_run.h"
#include "testing/quiet.h"
