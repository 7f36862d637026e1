// The project command: hands a simulator project to a project loader.
#ifndef KIVRA_CLI_PROJECT_COMMAND_H_
#define KIVRA_CLI_PROJECT_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace kivra {

// kivra project corvid|plover|plover-no-gui FIRST PROJECT SECOND FLAG.
// Exit 0 when the loader reports the load done, 1 when not, 2 for a usage error.
int run_project_command(const std::vector<std::string>& args, std::ostream& err);

}  // namespace kivra

#endif  // KIVRA_CLI_PROJECT_COMMAND_H_
