// `kivra match PATTERN_FILE [TEXT_FILE] [--explain]`: tries a line pattern on
// every line of a text, for people who write mapping specifications.
#ifndef KIVRA_CLI_MATCH_COMMAND_H_
#define KIVRA_CLI_MATCH_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace kivra {

// The pattern is the whole content of PATTERN_FILE. Each line of TEXT_FILE
// (standard input without it), read as the report reader reads lines, is
// matched from its first character; for each one JSON line
//   {"line":N,"result":R,"captures":[["#NAME","value"],...]}
// goes to `out` (N from 1; the captures as the attempt left them, each byte
// written as the character of that code point). With --explain a readable
// element-by-element account replaces the JSON. Returns the exit code: 0, or
// 2 for a usage error or a file that cannot be read (message on `err`).
// `args` are the arguments after "match".
int run_match_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kivra

#endif  // KIVRA_CLI_MATCH_COMMAND_H_
