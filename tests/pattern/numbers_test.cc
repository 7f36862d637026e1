#include "pattern/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "pattern/matcher_number.h"

namespace kivra {
namespace {

struct Case {
  std::string text;
  int result;
  double value;           // checked when the result is 0 or check_value is set
  std::string rewritten;  // the text afterwards
  bool check_value = false;
};

TEST(IsNumberText, Forms) {
  const std::string zeros506(506, '0');  // "1." + these + "-5": a rest of 510
  const std::string zeros507(507, '0');  // ... of 511
  const Case cases[] = {
      {"1,234.5", 0, 1234.5, "1234.5"},
      {"1.5-03", 0, 0.0015, "1.5E-03"},
      {"-1.5-03", 0, -0.0015, "-1.5E-03"},
      {"2.0+02", 0, 200, "2.0E+02"},
      {"-5-2", 0, -0.05, "-5E-2"},
      {"12", 0, 12, "12"},
      {" 5", 0, 5, " 5"},  // leading white space is skipped
      {"", 0, 0, ""},
      {"-", 0, 0, "-"},
      {"+", 0, 0, "+"},
      {",,,", 0, 0, ""},
      {"--5", 0, 5, "--5"},
      {"+-5", 0, -5, "+-5"},
      {"0x1A", 0, 26, "0x1A"},
      {"-0x1A", 0, -26, "-0x1A"},
      {"1e5", 0, 1e5, "1e5"},
      {"5.", 0, 5, "5."},
      {"1-2-3", 7, 0.01, "1E-2-3", true},  // after the inserted exponent it stops again
      {"12.5 kg", 7, 12.5, "12.5 kg", true},
      {"5 ", 7, 5, "5 ", true},
      {"-12x", 7, 12, "-12x", true},  // the value of the converted part, unsigned
      {"E-5", 7, 0, "E-5", true},
      {"--1.5-03", 7, 0, "-E-1.5-03", true},  // the exponent goes before the rest's first sign
      {"1." + zeros506 + "-5", 0, 1e-5, "1." + zeros506 + "E-5"},
      {"-1." + zeros506 + "-5", 0, -1e-5, "-1." + zeros506 + "E-5"},  // the sign is not counted
      {"1." + zeros507 + "-5", 7, 1, "1." + zeros507 + "-5", true},   // too long for the insertion
      {std::string("5\0", 2), 7, 5, std::string("5\0", 2), true},
      // Numbers followed by white space: lists of values, values with units.
      {"0.25\n0.75", 7, 0.25, "0.25\n0.75", true},
      {"-5 KPA", 7, 5, "-5 KPA", true},  // unsigned, as any converted part
      {"1,013.25\t1,2", 7, 1013.25, "1013.25\t12", true},
      {"-2.5E+03\r\n1", 7, 2500, "-2.5E+03\r\n1", true},
      {"1.5-03 K", 7, 0.0015, "1.5E-03 K", true},  // a sign exponent is inserted first
      {"1.5e \n", 7, 1.5, "1.5e \n", true},
      // Texts led by letters that begin no word strtod converts.
      {"I-BUTANE", 7, 0, "I-BUTANE", true},
      {"-N,2", 7, 0, "-N2", true},
      {"in", 7, 0, "in", true},
      {"na,", 7, 0, "na", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text [" + c.text + "]");
    std::string text = c.text;
    double value = 99;
    EXPECT_EQ(is_number_text(text, value), c.result);
    EXPECT_EQ(text, c.rewritten);
    if (c.result == 0 || c.check_value) {
      if (c.value == 0)
        EXPECT_EQ(value, 0);
      else
        EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-12);
    }
    if (c.result == 0) {
      // A rewritten number reads again as itself, with the same value: the
      // slot composer relies on it to skip a second parse.
      std::string again = text;
      double value2 = 99;
      EXPECT_EQ(is_number_text(again, value2), 0);
      EXPECT_EQ(again, text);
      EXPECT_EQ(std::memcmp(&value, &value2, sizeof value), 0);
    }
  }
}

TEST(IsNumberText, InfinityAndNotANumber) {
  for (const char* t : {"inf", "INF", "-infinity", "nan", "nan(12)", "i,nf", "N,a,N"}) {
    std::string text = t;
    double value = 0;
    EXPECT_EQ(is_number_text(text, value), 0) << t;
    EXPECT_TRUE(std::isinf(value) || std::isnan(value)) << t;
  }
}

TEST(IsNumberText, ByteAbove127IsNotANumberAndKeepsTheValue) {
  for (const char* t : {"5\xC3",
                        "\xB0"
                        "5",
                        "1,2\xFF"}) {
    std::string text = t;
    double value = 99;
    EXPECT_EQ(is_number_text(text, value), 7) << t;
    EXPECT_EQ(value, 99) << t;
    EXPECT_EQ(text.find(','), std::string::npos) << t;  // commas go first
  }
}

TEST(IsNumberText, DecimalPointIsAPointWhateverTheLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  const char* set = nullptr;
  for (const char* n : names)
    if ((set = std::setlocale(LC_NUMERIC, n)) != nullptr) break;
  if (set == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  std::string text = "1.5";
  double value = 0;
  int r = is_number_text(text, value);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(value, 1.5);
}

// The matcher's candidate test must decide and rewrite exactly as
// is_number_text does, including the forms it leaves to the library.
TEST(IsNumberText, CandidateTestAgreesWithIsNumberText) {
  std::mt19937 rng(7);
  const char alphabet[] = "0123456789.,+-eE x\tinfaINFAp()_\n";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    int n = static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    std::string a = text, b = text;
    double value = 0;
    bool number = is_number_text(a, value) == 0;
    ASSERT_EQ(number_text_accepted(b), number) << "[" << text << "]";
    ASSERT_EQ(a, b) << "[" << text << "]";
  }
}

// The capture store decides without a copy where it can: the same decision
// and value as is_number_text, and for a number the text is_number_text
// leaves (the copy when one was made).
TEST(IsNumberText, DecisionWithoutACopyAgreesWithIsNumberText) {
  std::mt19937 rng(5);
  NumberRewrite room;
  const char alphabet[] = "0123456789.,+-eE xSinfa\xe9";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    std::string rewritten = text, copy = "stale";
    double expected = 99, value = 99;
    bool copied = false;
    const int r = is_number_text(rewritten, expected);
    ASSERT_EQ(number_text_copied(text, copy, copied, value), r) << "[" << text << "]";
    ASSERT_EQ(std::memcmp(&expected, &value, sizeof value), 0) << "[" << text << "]";
    if (r == kIsNumber) {
      ASSERT_EQ(copied ? copy : text, rewritten) << "[" << text << "]";
    }
    // The same with the rewritten text in a room of its own.
    std::string_view view = text;
    double in_room = 99;
    ASSERT_EQ(number_text_rewritten(view, room, in_room), r) << "[" << text << "]";
    ASSERT_EQ(std::memcmp(&expected, &in_room, sizeof in_room), 0) << "[" << text << "]";
    ASSERT_EQ(view, r == kIsNumber ? rewritten : text) << "[" << text << "]";
  }
  // Commas make a common form as long as they come: rewritten beyond the
  // room a short form is rewritten in.
  for (const std::string& text :
       {"1" + std::string(70, ',') + "2.5", "-1" + std::string(62, ',') + "2-05",
        "1" + std::string(58, ',') + "2-05"}) {
    std::string rewritten = text, copy;
    double expected = 99, value = 99;
    bool copied = false;
    ASSERT_EQ(number_text_copied(text, copy, copied, value), is_number_text(rewritten, expected));
    EXPECT_TRUE(copied);
    EXPECT_EQ(copy, rewritten);
    EXPECT_EQ(value, expected);
    std::string_view view = text;
    double in_room = 99;
    ASSERT_EQ(number_text_rewritten(view, room, in_room), kIsNumber);
    EXPECT_EQ(view, rewritten);
    EXPECT_EQ(in_room, expected);
  }
}

// Short decimals get their value without strtod; it must be strtod's to the
// bit, for numbers and for the converted part of texts that are not numbers.
TEST(IsNumberText, ValueIsTheLibrarysValue) {
  std::mt19937_64 rng(11);
  auto same = [](const std::string& text) {
    std::string a = text, b = text;
    double va = 99, vb = 99;
    int ra = is_number_text(a, va);
    int rb = is_number_text_by_library(b, vb);
    ASSERT_EQ(ra, rb) << "[" << text << "]";
    ASSERT_EQ(a, b) << "[" << text << "]";
    ASSERT_EQ(std::memcmp(&va, &vb, sizeof va), 0) << "[" << text << "] " << va << " " << vb;
    if (ra != 0) return;
    // The rewritten number reads again as itself, with the same value.
    std::string again = a;
    double vc = 99;
    ASSERT_EQ(is_number_text(again, vc), 0) << "[" << a << "]";
    ASSERT_EQ(again, a);
    ASSERT_EQ(std::memcmp(&va, &vc, sizeof va), 0) << "[" << a << "]";
  };
  // Random texts of the characters of numbers.
  const char alphabet[] = "0123456789012345678901234567890123456789.,+-eE";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    same(text);
  }
  // Numbers around the limits of the exact form: mantissas near 2^53,
  // exponents near +-22, long fractions, zeros of either sign.
  const char* signs[] = {"", "-", "+"};
  for (int i = 0; i < 100000; ++i) {
    uint64_t m = rng() >> (rng() % 64);
    if (rng() % 4 == 0) m = (uint64_t{1} << 53) - 2 + rng() % 4;
    std::string digits = std::to_string(m);
    size_t point = rng() % (digits.size() + 1);
    std::string text = signs[rng() % 3] + digits.substr(0, point) + "." + digits.substr(point);
    if (rng() % 2)
      text += (rng() % 2 ? "E" : "e") + std::to_string(static_cast<int>(rng() % 61) - 30);
    else if (rng() % 3 == 0)
      text += (rng() % 2 ? "-" : "+") + std::to_string(rng() % 40);
    same(text);
  }
  for (const char* text : {"0", "-0", "+0", "-0.0e-5", "0e99999", "9007199254740993", "1e22",
                           "1e23", "1e-22", "1e-23", "123456789012345678e-5", ".5", "5.", "-.5e+2"})
    same(text);
}

// The forms decided in one pass (plain decimals, exponents, sign exponents,
// texts led by a letter) against the general test with every conversion by
// strtod: the same result, rewritten text and value to the bit, also for the
// texts next to those forms that the one pass must leave to the general test,
// and the same decision and text from the candidate test.
TEST(IsNumberText, CommonFormsAgreeWithTheGeneralTest) {
  std::mt19937_64 rng(23);
  auto pick = [&](const auto& options) { return std::string(options[rng() % std::size(options)]); };
  auto digits = [&](size_t n) {
    std::string d;
    for (size_t i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  const char* const signs[] = {"", "", "", "-", "+", "--", "-,", ",", " "};
  const char* const leads[] = {"",    "",    "",         "",   "",   "",      "S",  "s",    "Z",
                               "i",   "I",   "n",        "N",  "e",  "x",     "0x", "\xB0", "\t",
                               "inf", "nan", "Infinity", "in", "Na", "i,n,f", "N-", "n,a"};
  const char* const exponents[] = {"",   "",   "",   "e",  "E",  "-",   "+", "e+",
                                   "E-", "e-", "E+", "e,", "-,", "E+-", "."};
  const char* const tails[] = {"",   "",       "",       "",      " ",    "x",  "-",     "+",
                               ".",  ",",      "e",      "E5",    "\xC3", "1,", "kg",    "\n",
                               " 5", "\n0.25", "\t-1,5", " \xB0", " 1-2", "\v", "\f \n", "\r\n"};
  for (int i = 0; i < 200000; ++i) {
    std::string mantissa = digits(rng() % 21);  // up to 20 digits, around 2^53 and 19 digits
    if (rng() % 8 == 0) mantissa = std::to_string((uint64_t{1} << 53) - 2 + rng() % 4);
    if (rng() % 2) mantissa.insert(rng() % (mantissa.size() + 1), 1, '.');
    for (int k = static_cast<int>(rng() % 3); k > 0; --k)
      mantissa.insert(rng() % (mantissa.size() + 1), 1, ',');
    if (rng() % 40 == 0) {
      // Rests around the limit of a sign exponent, with and without commas.
      const size_t target = 500 + rng() % 16;
      mantissa = std::string(target > 4 ? target - 4 : 1, '1');
      if (rng() % 2) mantissa.insert(rng() % mantissa.size(), std::string(1 + rng() % 6, ','));
    }
    std::string text = pick(signs) + pick(leads) + mantissa;
    const std::string exponent = pick(exponents);
    if (!exponent.empty()) text += exponent + digits(rng() % 7);
    text += pick(tails);
    if (rng() % 50 == 0) text.insert(rng() % (text.size() + 1), 1, '\0');

    std::string a = text, b = text, c = text;
    double va = 99, vb = 99;
    const int ra = is_number_text(a, va);
    const int rb = is_number_text_by_library(b, vb);
    ASSERT_EQ(ra, rb) << "[" << text << "]";
    ASSERT_EQ(a, b) << "[" << text << "]";
    ASSERT_EQ(std::memcmp(&va, &vb, sizeof va), 0) << "[" << text << "] " << va << " " << vb;
    ASSERT_EQ(number_text_accepted(c), rb == 0) << "[" << text << "]";
    ASSERT_EQ(c, b) << "[" << text << "]";
  }
}

// Former bugs.

// is_number_text against a literal transcription of its algorithm with the C
// library's strtod (C locale in tests), including rests around the
// 510-character insertion limit.
int literal_number(std::string& text, double& value) {
  std::string t;
  for (char c : text)
    if (c != ',') t += c;
  text = t;
  for (char c : text)
    if (static_cast<unsigned char>(c) > 127) return 7;
  size_t off = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  std::vector<char> buf(text.begin() + off, text.end());
  buf.push_back('\0');
  char* end = nullptr;
  value = std::strtod(buf.data(), &end);
  if (*end == '+' || *end == '-') {
    size_t len = std::strlen(buf.data());
    if (len <= 510) {
      size_t first = std::strcspn(buf.data(), "+-");
      buf.insert(buf.begin() + first, 'E');
      text.insert(off + first, 1, 'E');
    }
    value = std::strtod(buf.data(), &end);
  }
  if (*end != '\0') return 7;
  if (off && text[0] == '-') value = -value;
  return 0;
}

TEST(IsNumberText, AgreesWithStrtodTranscription) {
  std::mt19937 rng(11);
  const char alphabet[] = "0123456789.,+-eE x\tinfaxp";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    int n = static_cast<int>(rng() % 10);
    if (rng() % 50 == 0) text.assign(505 + rng() % 10, '1');  // near the 510 limit
    if (rng() % 3 == 0) text.insert(0, 1, "+-"[rng() % 2]);
    for (int k = 0; k < n; ++k) text += alphabet[rng() % (sizeof alphabet - 1)];
    std::string a = text, b = text;
    double va = 0, vb = 0;
    int ra = is_number_text(a, va);
    int rb = literal_number(b, vb);
    ASSERT_EQ(ra, rb) << "[" << text << "]";
    ASSERT_EQ(a, b) << "[" << text << "]";
    if (ra == 0 && !std::isnan(vb)) {
      ASSERT_EQ(va, vb) << "[" << text << "]";
    }
  }
}

}  // namespace
}  // namespace kivra
