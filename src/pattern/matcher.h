// The line-pattern matcher.
//
// A pattern is a sequence of elements separated by newlines (MS, N, T, ALN,
// ET, ETN, ANY, COLON, EOL, quoted and unquoted literals, captures such as
// #TEMP[N,MS]). Patterns are parsed once into a flat element vector and cached
// by their text; matching walks that vector over the line.
#ifndef KIVRA_PATTERN_MATCHER_H_
#define KIVRA_PATTERN_MATCHER_H_

#include <memory>
#include <string_view>

#include "pattern/pattern_handle.h"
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
//
// The line text is cur_line up to its first NUL. After a failure line_pos is
// where the failing element left it: at that element's start, except after a
// failed search of ET or ETN, which leaves it where the scan stopped. ET or
// ETN as the last element fails (-2). The empty unquoted element matches only
// at the end of the line text; a lone double quote is the empty quoted
// literal. Captures are kept whole, however many a pattern makes.
int match_pattern(LoadRun& run);

// The same with `pattern` in place of run.cur_pattern, which stays unchanged.
int match_text(LoadRun& run, std::string_view pattern);

// The handle of `pattern`'s parsed form (see PatternHandle), and a match
// through it, as match_text(run, pattern) matches.
PatternHandle find_compiled_pattern(LoadRun& run, std::string_view pattern);
int match_compiled(LoadRun& run, const PatternHandle& pattern);

}  // namespace kivra

#endif  // KIVRA_PATTERN_MATCHER_H_
