// Number recognition. The conversion follows strtod exactly, always in the
// "C" locale (strtod_l), so the decimal point is '.' whatever the process
// locale is. The matcher's candidate test decides the plain decimal forms
// with a small scanner of the same grammar and leaves everything else (leading
// white space, letters that could begin inf, nan or a hexadecimal number) to
// strtod itself. The value of a short plain decimal is computed exactly
// without strtod (exact_decimal_value).
#include "pattern/numbers.h"

#include <algorithm>
#include <cstdint>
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

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kExactMantissa = uint64_t{1} << 53;

// The value of the decimal text s[0, n) (all of it in the grammar above)
// when it can be had without the library: digits m (point removed) below
// 2^53 and a decimal exponent k with |k| <= 22. Then m and 10^|k| are exact
// doubles and m * 10^k (or m / 10^-k) is one correctly rounded operation:
// the very value strtod returns. False otherwise.
bool exact_decimal_value(const char* s, size_t n, double& value) {
  size_t i = 0;
  const bool negative = n > 0 && s[0] == '-';
  if (n > 0 && is_sign(s[0])) i = 1;
  uint64_t m = 0;
  int k = 0;
  bool point = false;
  for (; i < n && (is_digit(static_cast<unsigned char>(s[i])) || s[i] == '.'); ++i) {
    if (s[i] == '.') {
      point = true;
      continue;
    }
    m = m * 10 + static_cast<uint64_t>(s[i] - '0');
    if (m >= kExactMantissa) return false;
    if (point) --k;
  }
  if (i < n) {  // the exponent: e or E, an optional sign, digits
    ++i;
    const bool minus = i < n && s[i] == '-';
    if (i < n && is_sign(s[i])) ++i;
    if (n - i > 4) return false;
    int e = 0;
    for (; i < n; ++i) e = e * 10 + (s[i] - '0');
    k += minus ? -e : e;
  }
  if (k < -22 || k > 22) return false;
  double v = static_cast<double>(m);
  v = k < 0 ? v / kExactPowers[-k] : v * kExactPowers[k];
  value = negative ? -v : v;
  return true;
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

enum class Mode {
  kDecide,        // the decision and the rewriting alone
  kValue,         // and the value: exact decimals without the library
  kLibraryValue,  // and the value, every conversion by strtod
};

// The shared algorithm. With a value mode `value` is set as is_number_text
// promises (strtod's value of the converted part); kDecide makes only the
// decision and the rewriting.
template <Mode kMode>
int number_test(std::string& text, double& value) {
  constexpr bool kValue = kMode != Mode::kDecide;
  std::erase(text, ',');
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 127) return kNotNumber;
  }
  const size_t off = (!text.empty() && is_sign(text[0])) ? 1 : 0;
  const char sign = off ? text[0] : '\0';
  auto convert = [&](size_t n) -> size_t {
    const char* rest = text.data() + off;
    if constexpr (kMode == Mode::kLibraryValue) {
      return strtod_prefix(rest, n, value);
    } else if constexpr (kMode == Mode::kValue) {
      if (decimal_grammar_exact(rest, n)) {
        // strtod converts just this prefix, so its value is the prefix's.
        const size_t end = decimal_prefix(rest, n);
        if (end == 0) {
          value = 0;
          return 0;
        }
        if (exact_decimal_value(rest, end, value)) return end;
      }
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

int is_number_text(std::string& text, double& value) {
  return number_test<Mode::kValue>(text, value);
}

int is_number_text_by_library(std::string& text, double& value) {
  return number_test<Mode::kLibraryValue>(text, value);
}

bool number_text_accepted(std::string& text) {
  double ignored = 0;
  return number_test<Mode::kDecide>(text, ignored) == kIsNumber;
}

size_t converted_prefix_length(const char* s, size_t n) {
  double ignored = 0;
  return strtod_prefix(s, n, ignored);
}

}  // namespace kivra
