// The top of the planted tree: may include everything below it.
#include "pattern/planted.h"
