// Number recognition. The conversion follows strtod exactly, always in the
// "C" locale (strtod_l), so the decimal point is '.' whatever the process
// locale is. The forms that reports print ("20.25", "1,013.25", "-2.345E+05",
// "1.5-03"), such a number followed by white space ("0.25\n0.75", "12.5 kg")
// and texts that begin with a letter strtod cannot begin with ("S12",
// "N-BUTANE") are decided in one pass over the text (common_form); every other
// text takes the general test. The general test decides the plain decimal
// forms with a small scanner of the same grammar and leaves everything else
// (leading white space, letters that could begin inf, nan or a hexadecimal
// number) to strtod itself. The value of a short plain decimal is computed
// exactly without strtod (exact_decimal_value).
#include "pattern/numbers.h"

#include <locale.h>
#include <algorithm>
#include <cassert>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pattern/matcher_number.h"

namespace kivra {
namespace {

// The "C" locale object; created once, never changed afterwards.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool is_c_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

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

// The value m * 10^k, when m < 2^53 and |k| <= 22 (see exact_decimal_value).
double scaled(uint64_t m, int k) {
  double v = static_cast<double>(m);
  return k < 0 ? v / kExactPowers[-k] : v * kExactPowers[k];
}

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
  const double v = scaled(m, k);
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

// std::erase(text, ','), without a second pass when there is no comma.
void drop_commas(std::string& text) {
  char* s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && s[i] != ',') ++i;
  size_t j = i;
  for (; i < n; ++i) {
    if (s[i] != ',') s[j++] = s[i];
  }
  text.resize(j);
}

enum class Form { kNumber, kNotNumber, kUndecided };

// What common_form finds in a text, and how it rewrites it.
struct CommonForm {
  Form form = Form::kUndecided;
  bool drop_commas = false;    // the commas go
  bool sign_exponent = false;  // an 'E' goes in at sign_at (once the commas are gone)
  size_t sign_at = 0;
};

// A rest (the text after a leading sign) that begins with a letter but not
// with the words inf or nan (I-BUTANE, N2): strtod converts none of it, so
// the text is not a number and its value is that of no conversion, 0.
CommonForm letter_led(std::string_view text, double& value) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 127) return {};  // undecided: no value then
  }
  value = 0;
  CommonForm f;
  f.form = Form::kNotNumber;
  f.drop_commas = true;
  return f;
}

// True when the text from `at` on, commas left out, begins with "inf" or
// "nan" in any case: the words strtod converts there.
bool begins_inf_or_nan(std::string_view text, size_t at) {
  char w[3];
  size_t k = 0;
  for (size_t i = at; i < text.size() && k < 3; ++i) {
    if (text[i] != ',') w[k++] = static_cast<char>(text[i] | 0x20);
  }
  if (k < 3) return false;
  return (w[0] == 'i' && w[1] == 'n' && w[2] == 'f') || (w[0] == 'n' && w[1] == 'a' && w[2] == 'n');
}

// A number followed by white space (a list of numbers, a number and its
// unit): strtod converts the number and stops at the blank, where no sign
// asks for a second conversion, so the text is not a number and its value
// is that of the number without the leading sign. Undecided when a byte
// above 127 follows, which leaves the value as it was.
CommonForm blank_ended(std::string_view rest) {
  for (char c : rest) {
    if (static_cast<unsigned char>(c) > 127) return {};
  }
  CommonForm f;
  f.form = Form::kNotNumber;
  f.drop_commas = true;
  return f;
}

// The forms reports print, in one pass: [sign] digits with at most one point
// and at least one digit, commas among them, then nothing, an exponent
// ((e|E) [sign] digits) or a sign exponent (sign digits, the rest within
// kSignExponentLimit). The general test converts all of such a text (with
// the 'E' put in front of a sign exponent), so it is a number; common_form
// rewrites it the same way and, with kValue, sets its value when that is
// exact as in exact_decimal_value. Such a number (but a sign exponent)
// followed by white space is decided too, not a number (blank_ended), and so
// is a text led by a letter (letter_led) but for the words inf and nan.
// kUndecided, with `text` and `value` untouched, for every other text: commas
// after the digits, a second sign or point, white space in front,
// hexadecimal, inf, nan, long mantissas or exponents. scan_common_form
// decides and leaves the rewriting to its caller.
template <bool kValue>
[[gnu::always_inline]] inline CommonForm scan_common_form(std::string_view text, double& value) {
  const char* s = text.data();
  const size_t n = text.size();
  const size_t off = (n > 0 && is_sign(s[0])) ? 1 : 0;
  if (off < n && is_letter(static_cast<unsigned char>(s[off]))) {
    const char c = static_cast<char>(s[off] | 0x20);
    const bool word = (c == 'i' || c == 'n') && begins_inf_or_nan(text, off);
    return word ? CommonForm{} : letter_led(text, value);
  }
  uint64_t m = 0;  // the digits (wraps past 19 of them, which are refused below)
  size_t int_digits = 0, commas = 0;
  bool point = false;
  size_t i = off;
  for (; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    if (d <= 9) {
      m = m * 10 + d;
    } else if (s[i] == '.' && !point) {
      point = true;
      int_digits = i - off - commas;
    } else if (s[i] == ',') {
      ++commas;
    } else {
      break;
    }
  }
  // What is not a comma or the point is a digit.
  const size_t digits = i - off - commas - (point ? 1 : 0);
  if (digits == 0) return {};
  if constexpr (kValue) {
    if (digits > 19 || m >= kExactMantissa) return {};
  }
  // The decimal exponent; the fraction digits count.
  int64_t k = point ? -static_cast<int64_t>(digits - int_digits) : 0;
  CommonForm f;
  bool blank = false;  // white space follows the number
  if (i < n && is_c_space(static_cast<unsigned char>(s[i]))) {
    f = blank_ended(text.substr(i));
    if (f.form == Form::kUndecided) return f;
    blank = true;
  } else if (i < n) {
    bool minus = false;
    if (is_sign(s[i])) {
      f.sign_exponent = true;
      f.sign_at = i - commas;  // where the sign is once the commas are gone
      minus = s[i] == '-';
      ++i;
    } else if (s[i] == 'e' || s[i] == 'E') {
      ++i;
      if (i < n && is_sign(s[i])) minus = s[i++] == '-';
    } else {
      return {};
    }
    const size_t first = i;
    int e = 0;
    for (; i < n && is_digit(static_cast<unsigned char>(s[i])); ++i) {
      if (i - first < 4) e = e * 10 + (s[i] - '0');
    }
    if (i == first) return {};
    if (i < n) {
      if (f.sign_exponent || !is_c_space(static_cast<unsigned char>(s[i]))) return {};
      f = blank_ended(text.substr(i));
      if (f.form == Form::kUndecided) return f;
      blank = true;
    }
    if (f.sign_exponent && n - commas - off > kSignExponentLimit) return {};
    if constexpr (kValue) {
      if (i - first > 4) return {};
      k += minus ? -e : e;
    }
  }
  if constexpr (kValue) {
    if (k < -22 || k > 22) return {};
    const double v = scaled(m, static_cast<int>(k));
    // A text that is not a number has the value of its rest, unsigned.
    value = off && s[0] == '-' && !blank ? -v : v;
  }
  if (blank) return f;
  f.form = Form::kNumber;
  f.drop_commas = commas > 0;
  return f;
}

void rewrite(std::string& text, const CommonForm& f) {
  if (f.drop_commas) drop_commas(text);
  if (f.sign_exponent) text.insert(f.sign_at, 1, 'E');
}

// `text` (shorter than 64 bytes) rewritten as rewrite() would rewrite it,
// in one pass into `out`; returns its length.
size_t rewrite_short(std::string_view text, const CommonForm& f, char (&out)[64]) {
  assert(text.size() < sizeof out);  // room for the 'E'
  const size_t sign_at = f.sign_exponent ? f.sign_at : sizeof out;
  size_t j = 0;
  for (const char c : text) {
    // A common form holds commas only where drop_commas removes them.
    if (c == ',') continue;
    if (j == sign_at) out[j++] = 'E';
    out[j++] = c;
  }
  return j;
}

// `copy` made `text` rewritten as rewrite() would rewrite it, in one pass.
void rewritten_copy(std::string_view text, const CommonForm& f, std::string& copy) {
  char rewritten[64];
  if (text.size() >= sizeof rewritten) {
    copy.assign(text);
    rewrite(copy, f);
    return;
  }
  copy.assign(rewritten, rewrite_short(text, f, rewritten));
}

template <bool kValue>
Form common_form(std::string& text, double& value) {
  const CommonForm f = scan_common_form<kValue>(text, value);
  rewrite(text, f);
  return f.form;
}

enum class Mode {
  kDecide,        // the decision and the rewriting alone
  kValue,         // and the value: exact decimals without the library
  kLibraryValue,  // and the value, every conversion by strtod, no common_form
};

// The shared algorithm. With a value mode `value` is set as is_number_text
// promises (strtod's value of the converted part); kDecide makes only the
// decision and the rewriting.
template <Mode kMode>
int number_test(std::string& text, double& value) {
  constexpr bool kValue = kMode != Mode::kDecide;
  if constexpr (kMode != Mode::kLibraryValue) {
    const Form form = common_form<kValue>(text, value);
    if (form != Form::kUndecided) return form == Form::kNumber ? kIsNumber : kNotNumber;
  }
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
  if (end < rest_len && is_sign(text[off + end]) && rest_len <= kSignExponentLimit) {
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

int number_text_copied(std::string_view text, std::string& copy, bool& copied, double& value) {
  const CommonForm f = scan_common_form<true>(text, value);
  copied = false;
  if (f.form == Form::kNotNumber) return kNotNumber;
  if (f.form == Form::kNumber && !f.drop_commas && !f.sign_exponent) return kIsNumber;
  copied = true;
  if (f.form == Form::kNumber) {
    rewritten_copy(text, f, copy);
    return kIsNumber;
  }
  copy.assign(text);
  return is_number_text(copy, value);
}

int number_text_rewritten(std::string_view& text, NumberRewrite& room, double& value) {
  const CommonForm f = scan_common_form<true>(text, value);
  if (f.form == Form::kNotNumber) return kNotNumber;
  if (f.form == Form::kNumber && !f.drop_commas && !f.sign_exponent) return kIsNumber;
  if (f.form == Form::kNumber && text.size() < sizeof room.short_text) {
    text = std::string_view(room.short_text, rewrite_short(text, f, room.short_text));
    return kIsNumber;
  }
  bool copied = false;
  const int r = number_text_copied(text, room.long_text, copied, value);
  if (r == kIsNumber && copied) text = room.long_text;
  return r;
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
