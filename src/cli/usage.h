// What `kivra --help` and `kivra COMMAND --help` print, and the checks every
// command's arguments get before the command sees them: a request for help,
// and an option that takes a value given without one.
#ifndef KIVRA_CLI_USAGE_H_
#define KIVRA_CLI_USAGE_H_

#include <string>
#include <string_view>
#include <vector>

namespace kivra {

// An option of a command. `value` names what it takes ("FILE"); empty for a
// switch. An optional value ("--preview[=FLAGS]") counts as a switch.
struct OptionUsage {
  std::string_view name;
  std::string_view value;
  std::string_view meaning;
};

struct CommandUsage {
  std::string_view name;
  std::string_view synopsis;  // after "kivra NAME "
  std::string_view summary;   // one line for the list of commands
  std::vector<OptionUsage> options;
  std::string_view details;  // operands, exit status; lines of two-space indent
};

// The command named `name`; null for an unknown one.
const CommandUsage* find_command_usage(std::string_view name);

// Every command, one or two lines each, for `kivra --help` and usage errors.
std::string general_usage();

// The command's own help: its synopsis, options and details.
std::string command_help(const CommandUsage& command);

// Its synopsis alone ("usage: kivra NAME ..."), for usage errors.
std::string command_synopsis(const CommandUsage& command);

// True when `args` (after the command name) hold "--help" or "-h" in a place
// where an option stands, that is not as the value of an option.
bool asks_for_help(const std::vector<std::string>& args, const CommandUsage& command);

// "NAME: --opt needs a value (VALUE)" for the first option of the command
// that takes a value and is given without one: last on the line, followed by
// another option ("--..."), or written "--opt=" with nothing after the sign.
// Empty when every such option has its value.
std::string missing_option_value(const std::vector<std::string>& args, const CommandUsage& command);

}  // namespace kivra

#endif  // KIVRA_CLI_USAGE_H_
