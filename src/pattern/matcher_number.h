// The number test as the matcher's number element uses it: the same decision
// and the same rewriting of the text as is_number_text, without the value,
// so that the common forms are decided without a library conversion.
#ifndef KIVRA_PATTERN_MATCHER_NUMBER_H_
#define KIVRA_PATTERN_MATCHER_NUMBER_H_

#include <cstddef>
#include <string>

namespace kivra {

// A sign exponent (1.5-03) gets its 'E' only when the text after a leading
// sign is at most this long; a longer text stays as it is, not a number.
inline constexpr size_t kSignExponentLimit = 510;

// True when is_number_text would return 0 for `text`; rewrites `text` exactly
// as is_number_text does. Reuses the capacity of `text` (no allocation once
// it has grown to the longest candidate).
bool number_text_accepted(std::string& text);

// is_number_text with every text through the general test and every
// conversion made by strtod, also those that is_number_text decides or
// computes itself: the reference its results are held to.
int is_number_text_by_library(std::string& text, double& value);

// The length of the prefix of s[0, n) that strtod converts in the "C" locale
// (0 when it converts nothing). Exposed for tests.
size_t converted_prefix_length(const char* s, size_t n);

}  // namespace kivra

#endif  // KIVRA_PATTERN_MATCHER_NUMBER_H_
