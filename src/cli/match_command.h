// `kivra match PATTERN [TEXT_FILE] [--explain] [--matches-only]`: tries a
// line pattern on every line of a text, for people who write mapping
// specifications.
#ifndef KIVRA_CLI_MATCH_COMMAND_H_
#define KIVRA_CLI_MATCH_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace kivra {

// The pattern is the whole content of a pattern file, of standard input for
// "-", or the text of a slot for "SPEC:OBJECT:SLOT" (pattern_source.h). Each
// line of TEXT_FILE (standard input without it or for "-"; not both the
// pattern and the text), read as the report reader reads lines, is matched
// from its first character; for each one JSON line
//   {"line":N,"result":R,"captures":[["#NAME","value"],...]}
// goes to `out` (N from 1; the captures as the attempt left them, each byte
// written as the character of that code point). With --explain a readable
// element-by-element account replaces the JSON; with --matches-only only the
// lines of result 0 are printed. Returns the exit code: 0 when a line
// matched, 1 when none did, 2 for a usage error or a pattern or text that
// cannot be read (message on `err`). `args` are the arguments after "match".
int run_match_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kivra

#endif  // KIVRA_CLI_MATCH_COMMAND_H_
