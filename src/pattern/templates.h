// Expansion of patterns and names that refer to captured variables.
#ifndef KIVRA_PATTERN_TEMPLATES_H_
#define KIVRA_PATTERN_TEMPLATES_H_

#include <string>
#include <string_view>

#include "run/load_run.h"

namespace kivra {

inline constexpr int kTemplateNameMode = 0;
inline constexpr int kTemplatePatternMode = 1;
inline constexpr size_t kTemplateLimit = 1023;

// Replaces the template in `text` by its expansion. In pattern mode every
// variable value and fixed text becomes a quoted literal on its own line; in
// name mode the pieces are concatenated. Variables are read from the
// in-memory store or from `object` in the specification file.
//
// The expansion holds at most kTemplateLimit characters: pieces are added
// whole, in order, and the first piece that would take the result past the
// limit (in pattern mode with its newline) ends the expansion, so the result
// is the longest run of leading whole pieces that fits.
void expand_pattern_template(LoadRun& run, std::string_view object, std::string& text, int mode);

// Rewrites run.cur_pattern: every element beginning with '_' becomes the
// quoted value of the variable named with '#' in place of the '_'; every
// element of the result ends in a newline. The result holds at most
// kTemplateLimit characters: elements are added whole, and the first one that
// would not fit (with its newline) ends the result.
void substitute_pattern_variables(LoadRun& run);

}  // namespace kivra

#endif  // KIVRA_PATTERN_TEMPLATES_H_
