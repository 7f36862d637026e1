// Numbers as simulator reports print them: thousands commas, E or e
// exponents, and fixed-format exponents given by the sign alone (1.234-05).
#ifndef KIVRA_PATTERN_NUMBERS_H_
#define KIVRA_PATTERN_NUMBERS_H_

#include <string>

namespace kivra {

inline constexpr int kIsNumber = 0;
inline constexpr int kNotNumber = 7;
inline constexpr int kNumberNoMemory = -100;

// Decides whether `text` is a number and sets `value`. Rewrites `text` in
// place: commas removed, and an 'E' inserted in front of a sign exponent.
int is_number_text(std::string& text, double& value);

}  // namespace kivra

#endif  // KIVRA_PATTERN_NUMBERS_H_
