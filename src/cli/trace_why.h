// `kivra why`: where one slot of a load's output came from, read from the
// load's trace, and the `--trace` file names shared with `kivra load`.
#ifndef KIVRA_CLI_TRACE_WHY_H_
#define KIVRA_CLI_TRACE_WHY_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/object_file.h"

namespace kivra {

// The trace named FILE on the command line is FILE.jsonl with its page
// FILE.html; a FILE given with either ending names the same pair.
std::string trace_base(std::string_view file);

// Prints, for the slot SLOT of OBJECT, each write of the trace with the
// search, pass and item behind it and the report lines and spans it was
// composed of. `output` is the output object file (OBJ), read to show the
// slot's value as it stands there. Returns an exit code.
int explain_slot(ObjectFiles& files, const std::string& output, const std::string& object,
                 const std::string& slot, const std::string& jsonl_path, std::ostream& out,
                 std::ostream& err);

// The command: OBJ OBJECT SLOT --trace FILE.
int why_command(ObjectFiles& files, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err);

}  // namespace kivra

#endif  // KIVRA_CLI_TRACE_WHY_H_
