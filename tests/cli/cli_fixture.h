// Runs the kivra command line in a scratch folder.
#ifndef KIVRA_TESTS_CLI_CLI_FIXTURE_H_
#define KIVRA_TESTS_CLI_CLI_FIXTURE_H_

#include <nlohmann/json.hpp>
#include <string>

#include "support/fakes.h"

namespace kivra::testing {

struct CommandResult {
  int exit_code = -1;
  std::string out, err;
};

// Runs `kivra ARGS` (a shell-quoted argument text) in `dir` with a time limit.
CommandResult run_kivra(const TempDir& dir, const std::string& args, int timeout_seconds = 120);

// The same with standard input read from the file `input` (a path).
CommandResult run_kivra_with_input(const TempDir& dir, const std::string& args,
                                   const std::string& input, int timeout_seconds = 120);

// Quotes a text for the shell.
std::string shell_quote(const std::string& text);

// The path of the kivra binary of this build.
std::string kivra_binary();

// A specification with one "all" search over stream blocks:
//   STREAM <name>
//     TEMPERATURE <value>
// read from "report.txt" into the output object file "out", errors into "run.log".
nlohmann::json stream_spec();

}  // namespace kivra::testing

#endif  // KIVRA_TESTS_CLI_CLI_FIXTURE_H_
