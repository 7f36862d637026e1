// Problems of a line pattern, in words, for people who write specifications.
// A malformed element never matches anything (the matcher returns -3 or -4
// when it reaches it); these words say why.
#ifndef KIVRA_PATTERN_PATTERN_CHECK_H_
#define KIVRA_PATTERN_PATTERN_CHECK_H_

#include <string>
#include <string_view>
#include <vector>

namespace kivra {

struct PatternProblem {
  size_t element = 0;   // index of the element, from 0
  std::string text;     // the element as written
  std::string message;  // what is wrong, in words
};

// The problems of `pattern` (elements separated by '\n'), in element order:
// every element the matcher takes as malformed, an ET or ETN (element or
// capture) that can never stop, and a keyword written with blanks around it
// (then an unquoted literal, which is rarely what was meant).
std::vector<PatternProblem> pattern_problems(std::string_view pattern);

// The names of the captures of `pattern` ("#TEMP" for #TEMP[N]), in order.
std::vector<std::string> pattern_capture_names(std::string_view pattern);

}  // namespace kivra

#endif  // KIVRA_PATTERN_PATTERN_CHECK_H_
