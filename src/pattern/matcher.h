// The line-pattern matcher.
//
// A pattern is a sequence of elements separated by newlines (MS, N, T, ALN,
// ET, ETN, ANY, COLON, EOL, quoted and unquoted literals, captures such as
// #TEMP[N,MS]). Patterns are parsed once into a flat element vector and cached
// by their text; matching walks that vector over the line.
#ifndef KIVRA_PATTERN_MATCHER_H_
#define KIVRA_PATTERN_MATCHER_H_

#include <string_view>

#include "run/load_run.h"

namespace kivra {

// Results of a match.
inline constexpr int kMatch = 0;
inline constexpr int kMatchLaterElementFailed = -1;
inline constexpr int kMatchFirstElementFailed = -2;
inline constexpr int kMatchMalformedPattern = -3;
inline constexpr int kMatchMalformedCapture = -4;

// Matches run.cur_pattern against run.cur_line from its first character.
// Sets run.line_pos and fills run.captures (emptied first, left as the attempt
// leaves them on failure). Returns one of the kMatch* results.
int match_pattern(LoadRun& run);

// The same with `pattern` in place of run.cur_pattern, which stays unchanged.
int match_text(LoadRun& run, std::string_view pattern);

}  // namespace kivra

#endif  // KIVRA_PATTERN_MATCHER_H_
