#include "run/load_run.h"
