// The exported C entry points over the process-wide run. No exception leaves
// them: a failure the run could not handle itself reads as "not done".
#include "kivra.h"

#include "run/entry.h"

extern "C" {

KIVRA_EXPORT int kivra_load_data(intptr_t parent, const char* spec, const char* report,
                                 const char* output, const char* switches, const char* selection) {
  try {
    return kivra::process_load_data(parent, spec, report, output, switches, selection).result;
  } catch (...) {
    return 0;
  }
}

KIVRA_EXPORT int kivra_load_data_args(intptr_t parent, const char* const* args, int count) {
  try {
    return kivra::load_data_args(kivra::process_load_run(), parent, args, count);
  } catch (...) {
    return 0;
  }
}

KIVRA_EXPORT int kivra_copy_data(intptr_t, const char* source, const char* destination) {
  try {
    kivra::LoadRun& run = kivra::process_load_run();
    return kivra::copy_data(*run.host.files, *run.host.util, source, destination);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
