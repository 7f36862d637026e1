// Numbers as simulator reports print them: thousands commas, E or e
// exponents, and fixed-format exponents given by the sign alone (1.234-05).
#ifndef KIVRA_PATTERN_NUMBERS_H_
#define KIVRA_PATTERN_NUMBERS_H_

#include <string>
#include <string_view>

namespace kivra {

inline constexpr int kIsNumber = 0;
inline constexpr int kNotNumber = 7;
inline constexpr int kNumberNoMemory = -100;

// Decides whether `text` is a number and sets `value`. Rewrites `text` in
// place: commas removed, and an 'E' inserted in front of a sign exponent.
int is_number_text(std::string& text, double& value);

// is_number_text on a copy of `text`, made only when is_number_text would
// rewrite the text or needs its general test: then `copy` holds the text as
// is_number_text leaves it and `copied` is true; else `text` stays the text.
// Like is_number_text it sets `value` for every number, and for every other
// text that holds no byte above 127.
int number_text_copied(std::string_view text, std::string& copy, bool& copied, double& value);

// Room for the text of a number as is_number_text rewrites it: short texts
// on the spot, longer ones in `long_text`.
struct NumberRewrite {
  char short_text[64];
  std::string long_text;
};
// number_text_copied with the copy made in `room`: `text` becomes the text
// is_number_text leaves (a view into `room` when it was rewritten, else
// `text` itself) for a number; it stays as it is for any other text.
int number_text_rewritten(std::string_view& text, NumberRewrite& room, double& value);

}  // namespace kivra

#endif  // KIVRA_PATTERN_NUMBERS_H_
