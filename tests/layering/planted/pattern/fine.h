// Includes within a folder and from below are allowed.
#include "base/run_context.h"
