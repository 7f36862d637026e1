// The project loaders' services for the exported functions and the command line.
#include <cstdlib>

#include "host/terminal.h"
#include "project/project.h"

namespace kivra {
namespace {

struct ProjectServices {
  ComponentRegistry components;
  SettingsRegistry registry;
  SystemProcessLauncher launcher;
  TerminalUtility util;
  ProjectHost host;
  ProjectServices() {
    if (const char* list = std::getenv("KIVRA_COMPONENTS")) components.register_components(list);
    host = ProjectHost{&components, &registry, &launcher, &util, stdout};
  }
};

}  // namespace

ProjectHost& process_project_host() {
  static ProjectServices* services = new ProjectServices();  // lives for the process
  return services->host;
}

}  // namespace kivra
