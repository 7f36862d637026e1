// Number recognition. The conversion follows strtod exactly, always in the
// "C" locale (strtod_l), so the decimal point is '.' whatever the process
// locale is. The matcher's candidate test decides the plain decimal forms
// with a small scanner of the same grammar and leaves everything else (leading
// white space, letters that could begin inf, nan or a hexadecimal number) to
// strtod itself.
#include "pattern/numbers.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "pattern/matcher_number.h"

namespace kivra {
namespace {

// A sign exponent is inserted only into a rest of at most this length.
constexpr size_t kInsertLimit = 510;

// The "C" locale object; created once, never changed afterwards.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool is_c_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// strtod over s[0, n) on a terminated copy; sets `value`, returns the length
// converted. An embedded NUL ends the conversion there.
size_t strtod_prefix(const char* s, size_t n, double& value) {
  char small[128];
  std::string big;
  char* copy = small;
  if (n >= sizeof small) {
    big.assign(s, n);
    copy = big.data();
  } else {
    std::memcpy(small, s, n);
    small[n] = '\0';
  }
  char* end = nullptr;
  locale_t loc = c_locale();
  value = loc ? strtod_l(copy, &end, loc) : std::strtod(copy, &end);
  return static_cast<size_t>(end - copy);
}

size_t digits_at(const char* s, size_t n, size_t i) {
  size_t j = i;
  while (j < n && is_digit(static_cast<unsigned char>(s[j]))) ++j;
  return j - i;
}

// The decimal grammar of strtod: [sign] (digits [. digits] | . digits)
// [(e|E) [sign] digits]. Exact for texts that do not start with white space
// and hold no letter but e and E.
size_t decimal_prefix(const char* s, size_t n) {
  size_t i = (n > 0 && is_sign(s[0])) ? 1 : 0;
  size_t int_digits = digits_at(s, n, i);
  size_t end = i + int_digits;
  size_t frac_digits = 0;
  if (end < n && s[end] == '.') {
    frac_digits = digits_at(s, n, end + 1);
    end += 1 + frac_digits;
  }
  if (int_digits + frac_digits == 0) return 0;
  if (end < n && (s[end] == 'e' || s[end] == 'E')) {
    size_t k = end + 1;
    if (k < n && is_sign(s[k])) ++k;
    size_t exp_digits = digits_at(s, n, k);
    if (exp_digits > 0) end = k + exp_digits;
  }
  return end;
}

bool decimal_grammar_exact(const char* s, size_t n) {
  if (n > 0 && is_c_space(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter && c != 'e' && c != 'E') return false;
  }
  return true;
}

// The shared algorithm. With kValue the conversion is strtod's and `value`
// is set as is_number_text promises; without it only the decision and the
// rewriting are made.
template <bool kValue>
int number_test(std::string& text, double& value) {
  std::erase(text, ',');
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 127) return kNotNumber;
  }
  const size_t off = (!text.empty() && is_sign(text[0])) ? 1 : 0;
  const char sign = off ? text[0] : '\0';
  auto convert = [&](size_t n) -> size_t {
    const char* rest = text.data() + off;
    if constexpr (kValue) {
      return strtod_prefix(rest, n, value);
    } else {
      if (decimal_grammar_exact(rest, n)) return decimal_prefix(rest, n);
      double ignored = 0;
      return strtod_prefix(rest, n, ignored);
    }
  };
  size_t rest_len = text.size() - off;
  size_t end = convert(rest_len);
  if (end < rest_len && is_sign(text[off + end]) && rest_len <= kInsertLimit) {
    size_t first = text.find_first_of("+-", off);
    text.insert(first, 1, 'E');
    ++rest_len;
    end = convert(rest_len);
  }
  if (end != rest_len) return kNotNumber;
  if constexpr (kValue) {
    if (sign == '-') value = -value;
  }
  return kIsNumber;
}

}  // namespace

int is_number_text(std::string& text, double& value) { return number_test<true>(text, value); }

bool number_text_accepted(std::string& text) {
  double ignored = 0;
  return number_test<false>(text, ignored) == kIsNumber;
}

size_t converted_prefix_length(const char* s, size_t n) {
  double ignored = 0;
  return strtod_prefix(s, n, ignored);
}

}  // namespace kivra
