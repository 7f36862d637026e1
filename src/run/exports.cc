// The exported C entry points.
#include "kivra.h"
