// The exported project loaders over the process-wide loader services. No
// exception leaves them.
#include "kivra.h"

#include "project/project.h"

extern "C" {

// A null path becomes the empty text, since no string or view may be built from a null pointer.
static kivra::ProjectArgs project_args(int first, const char* project, const char* second,
                                       int flag) {
  return kivra::ProjectArgs{first, project ? project : "", second ? second : "", flag};
}

KIVRA_EXPORT int kivra_load_corvid_sim_proj(int first, const char* project, const char* second,
                                            int flag) {
  // The host is fetched inside the try, so an exception from that call is caught too. The 0 is
  // what load_corvid_project returns for a project that was not loaded.
  try {
    return kivra::load_corvid_project(kivra::process_project_host(),
                                      project_args(first, project, second, flag));
  } catch (...) {
    return 0;
  }
}

// The link tool returns 1 in every case, a failure included.
static int load_plover(int first, const char* project, const char* second, int flag,
                       kivra::LinkToolMode mode) {
  try {
    return kivra::load_plover_project(kivra::process_project_host(),
                                      project_args(first, project, second, flag), mode);
  } catch (...) {
    return 1;
  }
}

// `first` and `flag` are accepted but have no effect on the command line in this mode, where a
// fixed "0" follows the two paths.
KIVRA_EXPORT int kivra_load_plover_sim_proj(int first, const char* project, const char* second,
                                            int flag) {
  return load_plover(first, project, second, flag, kivra::LinkToolMode::kWithWindow);
}

// Here `first` is passed on as a decimal number and `flag` only as zero or not zero.
KIVRA_EXPORT int kivra_load_plover_sim_proj_with_no_gui(int first, const char* project,
                                                        const char* second, int flag) {
  return load_plover(first, project, second, flag, kivra::LinkToolMode::kNoWindow);
}

}  // extern "C"
