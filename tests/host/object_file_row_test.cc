// The slots column of schema version 2: the exact text written, what is read
// back, what another client may write, what is refused, and that SQLite's own
// JSON functions read the column as this library writes it.
#include "host/object_file_row.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kivra::objfile {
namespace {

using std::string_literals::operator""s;

// NaN is unequal to every value, itself included, so an == check on it would fail. The helpers
// below test for it with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The writer appends to what the string already holds. Starting from an empty one makes the result
// the whole column, braces included.
std::string column_of(const std::vector<Slot>& slots) {
  std::string out;
  append_slots_column(out, slots);
  return out;
}

// Stricter than == on one point and looser on another: 0.0 and -0.0 compare equal but are written
// differently, so the sign bits must match too, while any two NaNs count as the same.
bool same(const Slot& a, const Slot& b) {
  bool same_number = (a.number == b.number && std::signbit(a.number) == std::signbit(b.number)) ||
                     (std::isnan(a.number) && std::isnan(b.number));
  return a.name == b.name && a.text == b.text && same_number;
}

// Slots are compared by position, so a reader that changed their order would fail here.
void expect_slots(const Object& object, const std::vector<Slot>& expected) {
  // The size check guards the indexing below. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(object.slots.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(same(object.slots[i], expected[i]))
        << "slot " << i << ": \"" << object.slots[i].name.view() << "\" \""
        << object.slots[i].text.view() << "\" " << object.slots[i].number;
  }
}

// Shows both forms of a slot. A number of plain zero gives the short form, name to text, and any
// other number gives an object with text and number. -0.0 takes the long form because its sign
// would be lost otherwise, and NaN and the infinities are written as strings since JSON has no
// numerals for them.
TEST(SlotsColumn, WritesThisTextAndReadsItBack) {
  struct Case {
    std::vector<Slot> slots;
    std::string column;
  } cases[] = {
      {{}, "{}"},
      {{{"ITEM MODEL", "STREAM", 0}, {"flow", "12.5", 12.5}},
       R"({"ITEM MODEL":"STREAM","flow":{"text":"12.5","number":12.5}})"},
      {{{"q\"b\\", "one\ntwo", 0}}, R"({"q\"b\\":"one\ntwo"})"},
      {{{"c", "\t\x7f\xe9\xff"s + '\0', 0}}, R"({"c":"\u0009\u007F\u00E9\u00FF\u0000"})"},
      {{{"n", "", kNaN}, {"i", "", kInf}, {"m", "", -kInf}},
       R"({"n":{"text":"","number":"nan"},"i":{"text":"","number":"inf"},)"
       R"("m":{"text":"","number":"-inf"}})"},
      {{{"z", "", -0.0}, {"t", "", 5e-324}, {"b", "", 1e300}, {"d", "", 0.1}},
       R"({"z":{"text":"","number":-0},"t":{"text":"","number":5e-324},)"
       R"("b":{"text":"","number":1e+300},"d":{"text":"","number":0.1}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // The exact text is checked before reading back, so a mistake that the writer and the reader
    // share cannot cancel itself out.
    EXPECT_EQ(column_of(c.slots), c.column);
    Object object;
    std::string error;
    ASSERT_TRUE(read_slots_column(c.column, object, error)) << error;
    expect_slots(object, c.slots);
  }
}

// The number of a slot as std::to_chars writes it, in the column of that slot alone.
std::string column_by_to_chars(std::string_view text, double number) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the result's error code needs no check.
  char digits[64];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  // The text is pasted in unescaped, so it must hold nothing that the writer escapes. The number
  // must be finite and not plain zero, which the writer puts in the short form with no number
  // field.
  return R"({"n":{"text":")" + std::string(text) + R"(","number":)" + std::string(digits, end) +
         "}}";
}

// A slot's number is written from the digits of its text when they are the
// number's shortest exact ones; the column is then as std::to_chars would
// have made it, whatever the text's form.
TEST(SlotsColumn, NumbersAreWrittenAsToCharsWritesThem) {
  // std::to_chars picks the shorter of the fixed and the scientific form, and the fixed one on a
  // tie. So 100000 becomes 1e+05 (five characters against six), while 0.001 stays as it is (five
  // against 1e-03's five). The 19-digit case is written in fixed form with the double's exact
  // value, which ends in 112 and not in the text's 000.
  struct Case {
    const char* text;
    // Given apart from the text, and in some cases not equal to it: "0.1" with
    // 0.30000000000000004, or "-12.5" with 12.5. There the digits of the text must not be used.
    double number;
    const char* written;
  } cases[] = {
      {"12.5", 12.5, "12.5"},
      {"-2.345E+05", -234500, "-234500"},
      {"1,013.25", 1013.25, "1013.25"},
      {"+007.50", 7.5, "7.5"},
      {"100000", 1e5, "1e+05"},
      {"0.001", 0.001, "0.001"},
      {"0.0001", 1e-4, "1e-04"},
      {"1e22", 1e22, "1e+22"},
      {"1234567890123450000", 1234567890123450000.0, "1234567890123450112"},
      {"0.1", 0.30000000000000004, "0.30000000000000004"},
      {"12.5", 12.6, "12.6"},
      {"-12.5", 12.5, "12.5"},
      {"12.5 ", 12.5, "12.5"},
      {"1e", 1, "1"},
      {"-0", -0.0, "-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string column = column_of({{"n", c.text, c.number}});
    // Compares the whole column with what the library gives. The next check uses a spelled-out
    // literal, so that the expected form is also fixed independently of std::to_chars.
    EXPECT_EQ(column, column_by_to_chars(c.text, c.number));
    // The ':' before and the '}' after tie the match to the complete number: 12.5 would not be
    // found in a column holding 12.55.
    EXPECT_NE(column.find(std::string(":") + c.written + "}"), std::string::npos) << column;
  }
}

// Random numbers of 1 to 17 digits from 1e-30 to 1e40, each under texts that
// give its digits in several forms and under the text of a neighbour.
TEST(SlotsColumn, NumbersOfAnySizeUnderAnyTextAgreeWithToChars) {
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 rng(5);
  char buffer[128];
  for (int round = 0; round < 20000; ++round) {
    // Seventeen significant digits are enough to tell any two doubles apart, so longer inputs
    // would add no new numbers.
    const int count = 1 + static_cast<int>(rng() % 17);
    const int exponent = static_cast<int>(rng() % 71) - 30;
    // The first digit is 1 to 9, which keeps the number away from zero and makes all the digits
    // significant.
    std::string digits(1, static_cast<char>('1' + rng() % 9));
    for (int i = 1; i < count; ++i) digits.push_back(static_cast<char>('0' + rng() % 10));
    const char* sign = rng() % 4 == 0 ? "-" : "";
    // Digits "123" with exponent 4 give "1.23e4". A single digit gives a form such as "1.e4",
    // which std::from_chars accepts as well.
    std::string scientific =
        sign + digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
    double number = 0;
    std::from_chars(scientific.data(), scientific.data() + scientific.size(), number);
    // Zero and infinity are not written as a JSON number in a field, so column_by_to_chars could
    // not predict their column.
    if (number == 0 || std::isinf(number)) continue;
    // The bare digits usually name another number, as they lack the sign and the exponent, and
    // std::to_string keeps six decimals, which turns 1e-30 into 0.000000. The writer must notice
    // that such texts do not give the number.
    std::vector<std::string> texts = {scientific, digits, std::to_string(number)};
    // The number's own digit count mostly gives its digits back, 15 may round some away, and 17
    // identifies the double but may show digits that its shortest form lacks.
    for (int precision : {count, 15, 17}) {
      std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
      texts.emplace_back(buffer);
      // %E counts the digits after the point only, so one less gives the same number of
      // significant digits as %g above.
      std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, number);
      texts.emplace_back(buffer);
    }
    if (exponent >= -10 && exponent <= 25) {
      // The decimals needed to show every digit: 1.23e1 has count 3 and exponent 1, so 3 - 1 - 1 =
      // 1 decimal gives 12.3. The result is negative for large integers, hence the lower bound of
      // 0.
      std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, count - 1 - exponent), number);
      texts.emplace_back(buffer);
      // After a decimal point the extra zeros leave the value alone; without one they multiply it
      // by 1000, and the text then names a different number.
      texts.push_back(std::string(buffer) + "000");
    }
    // std::to_chars writes no terminating NUL, so the text has to be taken up to the returned end.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    texts.emplace_back(buffer, end);
    // The next double towards zero differs by the smallest possible step. Its text catches a
    // writer that accepts a text for being merely close to the number.
    end = std::to_chars(buffer, buffer + sizeof buffer, std::nextafter(number, 0.0)).ptr;
    texts.emplace_back(buffer, end);
    for (const std::string& text : texts) {
      ASSERT_EQ(column_of({{"n", text, number}}), column_by_to_chars(text, number))
          << "text " << text << ", number from " << scientific;
    }
  }
}

// Every byte in names and texts, and enough slots for the object's name index.
TEST(SlotsColumn, EveryByteAndManySlotsReadBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // The first slot has a number and so uses the object form; the hundred after it have 0 and use
  // the short form. Both forms must escape every byte.
  std::vector<Slot> slots = {{all, all, 1.5}};
  // Text i starts at byte i, so the first hundred byte values each also come first in some string.
  for (int i = 0; i < 100; ++i) slots.push_back({"slot " + std::to_string(i), all.substr(i), 0});
  std::string column = column_of(slots);
  // The column is printable ASCII throughout. Where char is signed, bytes from 0x80 up are
  // negative and fail the lower bound; where it is unsigned they fail the upper one.
  for (char c : column) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c);
  Object object;
  std::string error;
  ASSERT_TRUE(read_slots_column(column, object, error)) << error;
  expect_slots(object, slots);
  // The slot with all the bytes is at position 0, so "slot 77" is one place further on than its
  // number.
  EXPECT_EQ(object.find("slot 77"), 78);
}

// Plain bytes are scanned in blocks: each byte that ends a run (and the plain
// ones at the edges of the range) is tried at every place in and across a block.
TEST(SlotsColumn, ABytePastAPlainRunIsSeenAtEveryOffset) {
  // Each pair gives the spelling in the column and the byte read from it. The two UTF-8 bytes C3
  // A9 become the single byte E9, and a bare 7F is accepted although the writer itself would
  // escape it.
  struct Case {
    std::string in_column, read;
  } cases[] = {
      {"\\\"", "\""},       {"\\\\", "\\"},   {"\\n", "\n"}, {"\\u001f", "\x1f"},
      {"\xc3\xa9", "\xe9"}, {"\x7f", "\x7f"}, {" ", " "},    {"!", "!"},
  };
  for (const Case& c : cases) {
    // Offsets 0 to 17 reach beyond a 16-byte stretch from the start of the string.
    for (size_t at = 0; at < 18; ++at) {
      // With at = 2 and the escape \n, the name is aa, newline, bb and the text is bb, newline,
      // aa. The name has the special byte at offset 2 and the text has it at 2 % 5 = 2.
      const std::string before(at, 'a'), after(at % 5, 'b');
      const std::string column =
          "{\"" + before + c.in_column + after + "\":\"" + after + c.in_column + before + "\"}";
      SCOPED_TRACE(column);
      Object object;
      std::string error;
      ASSERT_TRUE(read_slots_column(column, object, error)) << error;
      expect_slots(object, {{before + c.read + after, after + c.read + before, 0}});
    }
  }
  // The same offsets for input that must be refused: a raw control byte, and a column that stops
  // in the middle of a plain run, where the scan must end with the input.
  for (size_t at = 0; at < 18; ++at) {
    Object object;
    std::string error;
    EXPECT_FALSE(read_slots_column("{\"" + std::string(at, 'a') + "\x01\":\"\"}", object, error));
    EXPECT_NE(error.find("control byte"), std::string::npos) << error;
    EXPECT_FALSE(read_slots_column("{\"" + std::string(at, 'a'), object, error));
  }
}

// What a client writing the column with its own JSON functions may produce.
TEST(SlotsColumn, ReadsWhatAnotherClientWrites) {
  // White space may stand between tokens, and the two fields come in either order. A field left
  // out takes its default, an empty text or the number 0, so "a":{} reads as a slot with neither.
  struct Case {
    std::string column;
    std::vector<Slot> slots;
  } cases[] = {
      {" {\n \"a\" : \"x\" ,\t\"b\" : { \"number\" : 2 , \"text\" : \"t\" } }\r\n",
       {{"a", "x", 0}, {"b", "t", 2}}},
      {R"({"a":{},"b":{"number":-0.5e+3},"c":{"text":"only"}})",
       {{"a", "", 0}, {"b", "", -500}, {"c", "only", 0}}},
      {R"({"e":"\/\b\f\r\t\u00e9\u00C9"})", {{"e", "/\b\f\r\t\xe9\xc9", 0}}},
      {"{\"utf8\":\"\xc3\xa9\xc2\x80\x7f\"}", {{"utf8", "\xe9\x80\x7f", 0}}},
      {R"({"n":{"number":1E2},"z":{"number":0},"m":{"number":"-inf"}})",
       {{"n", "", 100}, {"z", "", 0}, {"m", "", -kInf}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Object object;
    std::string error;
    ASSERT_TRUE(read_slots_column(c.column, object, error)) << error;
    expect_slots(object, c.slots);
  }
}

// Positions in the messages count from 1: in {"a"} the closing brace is byte 5, where the ':'
// should have been.
TEST(SlotsColumn, RefusesMalformedTextsAndSaysWhere) {
  // Forty different names and then s33 again, so a repeated name must be noticed in a large object
  // as well as in one with two slots.
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "\"s" + std::to_string(i) + "\":\"\",";
  many += "\"s33\":\"\"}";
  struct Case {
    // A std::string and not a char pointer, because the last case ends in a NUL byte that counts
    // as text after the object.
    std::string column;
    // Only a part of the message, so it is searched for in the error and not compared whole.
    const char* reason;
  } cases[] = {
      {"", "unexpected end at byte 1"},
      {"[]", "expected '{' at byte 1"},
      {"{", "unexpected end"},
      {R"({"a"})", "expected ':' at byte 5"},
      {R"({"a":1})", "expected a string or an object at byte 6"},
      {R"({"a":"x",})", "expected a string at byte 10"},
      {R"({"a":"x"} {})", "unexpected text after the object at byte 11"},
      {R"({"a":"x","a":"y"})", "a slot named twice at byte 10"},
      {many, "a slot named twice"},
      {R"({"a":"x)", "an unterminated string at byte 8"},
      {R"({"a":"\u0100"})", "beyond U+00FF at byte 7"},
      {R"({"a":"\uD800"})", "beyond U+00FF"},
      {R"({"a":"\u00G0"})", "invalid \\u escape"},
      {R"({"a":"\u00)", "invalid \\u escape"},
      {R"({"a":"\q"})", "invalid escape at byte 7"},
      {R"({"a":"\)", "invalid escape"},
      {"{\"a\":\"\x01\"}", "control byte"},
      {"{\"a\":\"\xc4\x80\"}", "beyond U+00FF or a byte that is not UTF-8"},
      {"{\"a\":\"\xe9\"}", "not UTF-8"},
      {"{\"a\":\"\xc3\"}", "not UTF-8"},
      {R"({"a":{"text":"x","text":"y"}})", "a field named twice"},
      {R"({"a":{"value":"x"}})", "an unknown field"},
      {R"({"a":{"text":{"text":"x"}}})", "expected a string"},
      {R"({"a":{"number":01}})", "expected ',' or '}'"},
      {R"({"a":{"number":1.}})", "expected a number"},
      {R"({"a":{"number":.5}})", "expected a number"},
      {R"({"a":{"number":+1}})", "expected a number"},
      {R"({"a":{"number":-}})", "expected a number"},
      {R"({"a":{"number":1e}})", "expected a number"},
      {R"({"a":{"number":nan}})", "expected a number"},
      {R"({"a":{"number":"NaN"}})", "expected a number"},
      {R"({"a":{"number":1e999}})", "a number out of range"},
      {"{\"a\":\"x\"}\0"s, "unexpected text after the object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Object object;
    // The object starts with a slot in it. A refused column must leave it empty, with neither this
    // slot nor those read before the error.
    object.append("left over");
    std::string error;
    EXPECT_FALSE(read_slots_column(c.column, object, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(object.slots.empty());
  }
}

// Damaged columns: random changes to good ones are read or refused, never
// more; what is read writes back to a column that reads the same.
TEST(SlotsColumn, RandomDamageIsReadOrRefused) {
  const std::string good[] = {
      R"({"ITEM MODEL":"STREAM","flow":{"text":"12.5","number":12.5},"n":"a\u00E9\n"})",
      R"({"x":{"number":"-inf","text":"\"q\""},"y":{},"z":""})",
  };
  // Mostly the characters that give JSON its structure, which damage the grammar more often than
  // random bytes do. The last one, 0xC3, opens a two-byte UTF-8 sequence that the next byte seldom
  // completes.
  constexpr std::string_view kInserted = "{}[]\",:0e-u\\\xc3";
  std::mt19937 rng(99);
  for (int round = 0; round < 20000; ++round) {
    std::string column = good[round % 2];
    // The limit is drawn again at every check. The first check always passes and the fourth never
    // does, so a column gets one to three changes.
    for (int change = 0; change < 1 + static_cast<int>(rng() % 3); ++change) {
      size_t at = rng() % column.size();
      switch (rng() % 4) {
        case 0: column[at] = static_cast<char>(rng()); break;
        case 1: column.erase(at, 1); break;
        case 2: column.insert(at, 1, kInserted[rng() % kInserted.size()]); break;
        case 3: column.resize(at); break;
      }
      // An erase or a cut at 0 can empty the column, and the next change would then take a
      // remainder by zero.
      if (column.empty()) column = "{";
    }
    Object object;
    std::string error;
    if (!read_slots_column(column, object, error)) {
      // Searching backwards from position 0 finds the prefix only at the very start of the
      // message.
      ASSERT_EQ(error.rfind("slots column: ", 0), 0u) << column;
      continue;
    }
    std::vector<Slot> slots(object.slots.begin(), object.slots.end());
    Object again;
    // The damaged column may have spacing or escapes that the writer never makes, so the slots are
    // compared and not the two columns.
    ASSERT_TRUE(read_slots_column(column_of(slots), again, error)) << column << ": " << error;
    expect_slots(again, slots);
  }
}

// Numbers in a column another client wrote, in every form JSON allows: each
// reads as std::from_chars reads its text, to the bit (the short decimals
// take a quicker way there).
TEST(SlotsColumn, ReadsEveryNumberAsTheLibraryParsesIt) {
  // Values around the limits of exact arithmetic: 1e22 is the largest power of ten that a double
  // holds exactly and 1e23 is not held exactly, while 9007199254740993 is 2^53 + 1, which has to
  // be rounded. The last one is the smallest normal double.
  std::vector<std::string> texts = {"1",
                                    "-1",
                                    "0.1",
                                    "-0.0",
                                    "0",
                                    "1e22",
                                    "1e23",
                                    "123456789012345",
                                    "1234567890123456",
                                    "9007199254740993",
                                    "1.5e-22",
                                    "1.5e-23",
                                    "4.35E+05",
                                    "0.000001",
                                    "1e-300",
                                    "2.2250738585072014e-308"};
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string t = rng() % 4 == 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 18);
    // At 0 and at the digit count the loop below places no point, so these texts stay integers and
    // none begins or ends with a point, which JSON forbids.
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) t.push_back('.');
      // With more than one digit the first is 1 to 9, since a leading zero as in 01 is refused. A
      // single digit may be 0.
      t.push_back(static_cast<char>('0' + (d == 0 && digits > 1 ? 1 + rng() % 9 : rng() % 10)));
    }
    if (rng() % 2) t += (rng() % 2 ? "e" : "E") + std::to_string(static_cast<int>(rng() % 61) - 30);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    double expected = 0;
    ASSERT_EQ(std::from_chars(t.data(), t.data() + t.size(), expected).ec, std::errc());
    Object object;
    std::string error;
    ASSERT_TRUE(read_slots_column(R"({"n":{"number":)" + t + "}}", object, error)) << error;
    ASSERT_EQ(object.slots.size(), 1u);
    const double got = object.slots[0].number;
    // The bytes are compared because == would take -0.0 for 0.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " against " << expected;
  }
}

// Byte b as the character U+00bb in UTF-8, as SQLite's JSON functions return it.
std::string utf8_of(std::string_view bytes) {
  std::string out;
  // The bytes must be unsigned: as negative chars, those from 0x80 up would pass the test below
  // and be copied unchanged.
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // For E9 the top two bits are 3, giving C0 | 3 = C3, and the low six are 29, giving 80 | 29
      // = A9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// A rerun's write compared with the stored column: taken only where the
// column holds that slot next, as the writer writes it, with the ',' after it
// or the column's end.
TEST(SlotsColumn, AWriteIsTakenOnlyWhereTheColumnHoldsThatSlotNext) {
  struct Case {
    std::string rest;  // the column from after its '{' or a ','
    // The number in the column must have the spelling the writer could have used or that of the
    // text. For text 1.50 and number 1.5, both 1.5 and 1.50 are taken but 1.500 is not, although
    // it has the same value.
    Slot write;
    bool taken;
    std::string after;  // what is left of `rest` when taken
  } cases[] = {
      {R"("a":"x","b":"y"})", {"a", "x", 0}, true, R"("b":"y"})"},
      {R"("b":"y"})", {"b", "y", 0}, true, ""},
      {R"("b":"y"})", {"b", "yy", 0}, false, ""},
      {R"("b":"yy"})", {"b", "y", 0}, false, ""},
      {R"("bc":"y"})", {"b", "y", 0}, false, ""},
      {R"("b":"y"})", {"a", "y", 0}, false, ""},
      {R"("b":"y"} )", {"b", "y", 0}, false, ""},
      {R"("b":"y")", {"b", "y", 0}, false, ""},
      {R"("b": "y"})", {"b", "y", 0}, false, ""},
      {"}", {"b", "", 0}, false, ""},
      {"", {"b", "", 0}, false, ""},
      {R"("f":{"text":"12.5","number":12.5},"g":""})", {"f", "12.5", 12.5}, true, R"("g":""})"},
      {R"("f":{"text":"12.5","number":12.5}})", {"f", "12.5", 12.25}, false, ""},
      {R"("f":{"text":"12.5","number":12.5}})", {"f", "12.50", 12.5}, false, ""},
      {R"("f":{"text":"12.5","number":12.5}})", {"f", "12.5", 0}, false, ""},
      {R"("f":"12.5"})", {"f", "12.5", 12.5}, false, ""},
      // Numbers not spelled as their texts.
      {R"("f":{"text":"1.50","number":1.5}})", {"f", "1.50", 1.5}, true, ""},
      {R"("f":{"text":"1.50","number":1.50}})", {"f", "1.50", 1.5}, true, ""},
      {R"("f":{"text":"1.50","number":1.500}})", {"f", "1.50", 1.5}, false, ""},
      {R"("f":{"text":"-7.6159E+07","number":-76159000}})",
       {"f", "-7.6159E+07", -7.6159e7},
       true,
       ""},
      {R"("f":{"text":"-7.6E+07","number":-7.6e+07}})", {"f", "-7.6E+07", -7.6e7}, true, ""},
      {R"("f":{"text":"+5","number":5}})", {"f", "+5", 5}, true, ""},
      {R"("f":{"text":"+5","number":+5}})", {"f", "+5", 5}, false, ""},
      {R"("f":{"text":"0.3","number":0.30000000000000004}})", {"f", "0.3", 0.1 + 0.2}, true, ""},
      {R"("f":{"text":"0.3","number":0.3}})", {"f", "0.3", 0.1 + 0.2}, false, ""},
      {R"("z":{"text":"","number":-0}})", {"z", "", -0.0}, true, ""},
      {R"("z":""})", {"z", "", -0.0}, false, ""},
      {R"("z":{"text":"","number":-0}})", {"z", "", 0}, false, ""},
      {R"("n":{"text":"","number":"nan"}})", {"n", "", kNaN}, true, ""},
      {R"("i":{"text":"x","number":"-inf"}})", {"i", "x", -kInf}, true, ""},
      // Bytes the writer escapes, and escapes another client may write.
      {R"("q\"b\\":"one\ntwo"})", {"q\"b\\", "one\ntwo", 0}, true, ""},
      {R"("q":"one\ntwo"})", {"q", "one\\ntwo", 0}, false, ""},
      {R"("q":"one\\ntwo"})", {"q", "one\\ntwo", 0}, true, ""},
      {R"("c":"\u00E9"})", {"c", "\xe9", 0}, true, ""},
      {R"("c":"\u00e9"})", {"c", "\xe9", 0}, false, ""},
      {"\"c\":\"\xc3\xa9\"}", {"c", "\xe9", 0}, false, ""},
      {R"("d":"\u007F"})", {"d", "\x7f", 0}, true, ""},
      {"\"d\":\"\x7f\"}", {"d", "\x7f", 0}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest + " <- " + std::string(c.write.name.view()) + " " +
                 std::string(c.write.text.view()));
    std::string_view rest = c.rest;
    std::string scratch;
    EXPECT_EQ(take_written_slot(rest, c.write.name, c.write.text, c.write.number, scratch),
              c.taken);
    // A taken slot moves the view past itself and past its ',' or the closing '}'. A refused one
    // must leave the view where it was, so that the caller can still use it.
    EXPECT_EQ(rest, c.taken ? std::string_view(c.after) : std::string_view(c.rest));
  }
}

// Over slots of many kinds, a slot is taken from the column of another
// exactly when the column reads back as that slot (any NaN alike: the column
// holds no more than "nan"), and every slot of a written column in turn
// takes the column to its end.
TEST(SlotsColumn, AWriteIsTakenExactlyWhenTheColumnReadsBackAsIt) {
  const std::string names[] = {"a", "q\"b", "\x7f"};
  const std::string texts[] = {"", "12.5", "1.50", "+5", "0.1", "1e5", "-0", "a\"b\n", "\xe9"};
  // Includes pairs that are easily confused: 0 and -0.0, 12.5 and 12.25. 0.1 + 0.2 is
  // 0.30000000000000004, which none of the texts spells.
  const double numbers[] = {0, -0.0, 12.5, 1.5, 5, 0.1, 1e5, kNaN, kInf, 0.1 + 0.2, 12.25};
  std::vector<Slot> slots;
  for (const std::string& name : names)
    for (const std::string& text : texts)
      for (double number : numbers) slots.push_back({name, text, number});
  std::string scratch;
  for (const Slot& stored : slots) {
    // The second slot puts a ',' after the stored one and shows whether a take stops exactly
    // there.
    const std::string column = column_of({stored, {"next", "", 0}});
    Object back;
    std::string error;
    ASSERT_TRUE(read_slots_column(column, back, error)) << error;
    for (const Slot& write : slots) {
      // Skips the opening '{', because a take expects the view to begin at a slot's name.
      std::string_view rest = std::string_view(column).substr(1);
      const bool taken = take_written_slot(rest, write.name, write.text, write.number, scratch);
      // Bits are compared to keep -0.0 apart from 0. NaNs are the exception, as the column does
      // not keep their bits.
      const bool same_number = std::memcmp(&write.number, &back.slots[0].number, 8) == 0 ||
                               (std::isnan(write.number) && std::isnan(back.slots[0].number));
      const bool reads_as_it =
          write.name == back.slots[0].name && write.text == back.slots[0].text && same_number;
      EXPECT_EQ(taken, reads_as_it) << column << " <- " << write.name.view() << " "
                                    << write.text.view() << " " << write.number;
      if (taken) {
        EXPECT_EQ(rest, R"("next":""})");
      }
    }
  }
  // Each name occurs 99 times here, once for each text and number. The reader would refuse such a
  // column, so it is only walked slot by slot.
  const std::string whole = column_of(slots);
  std::string_view rest = std::string_view(whole).substr(1);
  for (const Slot& slot : slots)
    ASSERT_TRUE(take_written_slot(rest, slot.name, slot.text, slot.number, scratch))
        << slot.name.view() << " " << slot.text.view() << " " << slot.number;
  // The last take also consumes the closing '}', so nothing may be left.
  EXPECT_TRUE(rest.empty());
}

// json_each returns one row for each slot, in column order. The query brings both forms to the
// same three values: text and number come out of an object, while a plain string is the text
// itself with the number 0.
TEST(SlotsColumn, SqliteJsonFunctionsReadIt) {
  std::string bytes;
  // Starts at 1 because the results are compared as C strings, which a NUL byte would cut short.
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  std::vector<Slot> slots = {{"plain", "P-1", 0}, {bytes, bytes, 0}, {"flow", "12.5", 12.5}};
  std::string column = column_of(slots);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT key, CASE type WHEN 'object' THEN value ->> '$.text' "
                               "ELSE value END, "
                               "CASE type WHEN 'object' THEN value ->> '$.number' ELSE 0 END "
                               "FROM json_each(?1) WHERE json_valid(?1)",
                               -1, &stmt, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  // SQLITE_STATIC means that SQLite keeps the pointer without copying, so the column must stay
  // unchanged until the statement is finalized.
  sqlite3_bind_text(stmt, 1, column.data(), static_cast<int>(column.size()), SQLITE_STATIC);
  for (const Slot& slot : slots) {
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << slot.name.view() << ": " << sqlite3_errmsg(db);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), utf8_of(slot.name));
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), utf8_of(slot.text));
    EXPECT_EQ(sqlite3_column_double(stmt, 2), slot.number);
  }
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  // The statement goes first, since sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
}  // namespace kivra::objfile
