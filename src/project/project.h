// Simulator project loaders: a project file is handed to a loader outside
// the library, the corvid loader component or the host's link tool, in a
// fixed order and form. No state survives a call.
#ifndef KIVRA_PROJECT_PROJECT_H_
#define KIVRA_PROJECT_PROJECT_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "host/components.h"
#include "host/process_launch.h"
#include "host/status.h"

namespace kivra {

inline constexpr std::string_view kCorvidLoaderProgId = "Quillon.Ledgerline.LLCorvidPlusLoader.40";
inline constexpr std::string_view kLinkTool = "Pontoon.exe";
inline constexpr std::string_view kLinkToolTag = "CorvidPlover";
inline constexpr size_t kRegistryValueLimit = 511;

// The four arguments every project loader takes.
struct ProjectArgs {
  int first = 0;
  std::string_view project;
  std::string_view second;
  int flag = 0;
};

// The host services of the loaders. Not owned.
struct ProjectHost {
  ComponentRuntime* components = nullptr;
  Registry* registry = nullptr;
  ProcessLauncher* launcher = nullptr;
  HostUtility* util = nullptr;  // failures of the link tool
  std::FILE* out = nullptr;     // the component's creation failure (standard output)
};

// Creates the corvid loader and calls its methods: start, open_project (the
// project and the flag's low 16 bits), then, when that lets the load go on,
// use_number (the first argument as a signed 64-bit number),
// use_second_path and finish. Returns 1 when all five were called; 0 when the
// component could not be created (the status is written to host.out), when
// open_project ended the load, or when a method failed (said on host.out).
int load_corvid_project(ProjectHost& host, const ProjectArgs& args);

enum class LinkToolMode {
  kWithWindow,  // the pieces product, tag, project, second, "0"
  kNoWindow,    // product, tag, project, second, first, flag as "1"/"0", " -q"
};

// The link tool's command line: each piece quoted (host/command_line.h),
// separated by one blank, then a blank and one more double quote.
std::string link_tool_command_line(std::string_view product, const ProjectArgs& args,
                                   LinkToolMode mode);

// Starts the link tool of the installation directory with its command line,
// in that directory, and waits for it. Returns 1 whether or not it could be
// started; a tool that could not be started is said through host.util.
int load_plover_project(ProjectHost& host, const ProjectArgs& args, LinkToolMode mode);

// The services of the exported functions and the command line: components
// registered by the setting KIVRA_COMPONENTS ("PROGID=LIBRARY;..."), the
// terminal's registry values, the system's processes.
ProjectHost& process_project_host();

}  // namespace kivra

#endif  // KIVRA_PROJECT_PROJECT_H_
