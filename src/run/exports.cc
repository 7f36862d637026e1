// The exported C entry points over the process-wide run.
#include "kivra.h"

#include "run/entry.h"

extern "C" {

KIVRA_EXPORT int kivra_load_data(intptr_t parent, const char* spec, const char* report,
                                 const char* output, const char* switches,
                                 const char* selection) {
  return kivra::process_load_data(parent, spec, report, output, switches, selection).result;
}

KIVRA_EXPORT int kivra_load_data_args(intptr_t parent, const char* const* args, int count) {
  return kivra::load_data_args(kivra::process_load_run(), parent, args, count);
}

KIVRA_EXPORT int kivra_copy_data(intptr_t, const char* source, const char* destination) {
  kivra::LoadRun& run = kivra::process_load_run();
  return kivra::copy_data(*run.host.files, *run.host.util, source, destination);
}

}  // extern "C"
