// The subcommands of the kivra command line.
#ifndef KIVRA_CLI_COMMANDS_H_
#define KIVRA_CLI_COMMANDS_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kivra {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Each takes the arguments after its name and returns the exit code.
int load_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int copy_command(const std::vector<std::string>& args, std::ostream& err);
int import_command(const std::vector<std::string>& args, std::ostream& err);
int export_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// An object-file path as the library takes it: a trailing ".kvo" removed.
std::string object_path_argument(std::string_view arg);

// Dispatches a whole command line (argv without the program name).
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kivra

#endif  // KIVRA_CLI_COMMANDS_H_
