// `kivra check SPEC [--searches NAME]` and `kivra reference`: the
// specification checker and the reference of the specification's slots.
#ifndef KIVRA_CLI_CHECK_COMMAND_H_
#define KIVRA_CLI_CHECK_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace kivra {

// Checks SPEC (opened read-only, never changed) from the search list `_s_all_`
// or NAME, printing one line per problem on `out`. Returns 0 when it found
// none, 1 when it found one or more, 2 for a usage error or a specification
// that cannot be opened. `args` are the arguments after "check".
int run_check_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Prints the specification reference (Markdown).
int run_reference_command(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err);

}  // namespace kivra

#endif  // KIVRA_CLI_CHECK_COMMAND_H_
