#include "host/object_file_row.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "host/json_escape.h"

namespace kivra::objfile {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// How the writer puts a byte inside a string: 0 as itself, 'u' as \u00XX,
// any other as a backslash and that character.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = (b < 0x20 || b >= 0x7F) ? 'u' : 0;
  t['"'] = '"';
  t['\\'] = '\\';
  t['\n'] = 'n';
  return t;
}();

// Writes `bytes` as a string at `p`, which has room for 2 + 6 * size bytes.
char* write_string(char* p, std::string_view bytes) {
  *p++ = '"';
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    const char e = kEscapes[b];
    if (e == 0) {
      *p++ = c;
    } else if (e == 'u') {
      p[0] = '\\', p[1] = 'u', p[2] = '0', p[3] = '0', p[4] = kHex[b >> 4], p[5] = kHex[b & 15];
      p += 6;
    } else {
      p[0] = '\\', p[1] = e;
      p += 2;
    }
  }
  *p++ = '"';
  return p;
}

// Room for a number: the shortest form of a double takes at most 24 bytes.
constexpr size_t kNumberRoom = 32;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

char* write_literal(char* p, std::string_view literal) {
  std::memcpy(p, literal.data(), literal.size());
  return p + literal.size();
}

// A decimal of a few digits: `count` digits, the first and the last of them
// not zero, the same digits as an integer in `value`, and the power of ten
// of the first digit.
struct Decimal {
  static constexpr int kMaxDigits = 15;
  char digits[kMaxDigits];
  int count = 0;
  uint64_t value = 0;
  int exponent = 0;
  bool negative = false;

  // Appends `zeros` zeros and the nonzero digit `c`; false beyond kMaxDigits.
  bool append(int zeros, char c) {
    if (count + zeros >= kMaxDigits) return false;
    for (; zeros > 0; --zeros) {
      digits[count++] = '0';
      value *= 10;
    }
    digits[count++] = c;
    value = 10 * value + static_cast<uint64_t>(c - '0');
    return true;
  }
};

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kTwoTo53 = 9007199254740992.0;

// Longer texts are left to std::to_chars: a number's text is short.
constexpr size_t kMaxDecimalText = 64;

// Reads `text` as a decimal (an optional sign, digits with an optional point,
// an optional exponent) of at most 15 significant digits, not zero. False
// when it is not one.
bool read_decimal(std::string_view text, Decimal& out) {
  if (text.size() > kMaxDecimalText) return false;
  const char* p = text.data();
  const char* const end = p + text.size();
  out.negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  // Leading zeros are dropped, and so are trailing ones: `zeros` are those
  // after the latest nonzero digit. `before_point` counts the digits before
  // the point from the first nonzero one, less the zeros that lead a fraction.
  int zeros = 0, before_point = 0;
  for (; p < end && is_digit(*p); ++p) {
    if (*p == '0' && out.count == 0) continue;
    ++before_point;
    if (*p == '0') {
      ++zeros;
    } else {
      if (!out.append(zeros, *p)) return false;
      zeros = 0;
    }
  }
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p) {
      if (*p == '0' && out.count == 0) {
        --before_point;
      } else if (*p == '0') {
        ++zeros;
      } else {
        if (!out.append(zeros, *p)) return false;
        zeros = 0;
      }
    }
  }
  if (out.count == 0) return false;  // no digits, or zero
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool minus = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* first = p;
    for (; p < end && is_digit(*p) && p - first < 4; ++p) exponent = 10 * exponent + (*p - '0');
    if (p == first) return false;
    if (minus) exponent = -exponent;
  }
  if (p != end) return false;
  out.exponent = before_point - 1 + exponent;
  return true;
}

// The value of `decimal` (its digits times a power of ten), when both are
// exact in a double, so that the one operation rounds it correctly.
bool exact_value(const Decimal& decimal, double& out) {
  const int scale = decimal.exponent - (decimal.count - 1);
  if (scale < -22 || scale > 22) return false;
  const double digits = static_cast<double>(decimal.value);
  const double value = scale < 0 ? digits / kPowersOfTen[-scale] : digits * kPowersOfTen[scale];
  out = decimal.negative ? -value : value;
  return true;
}

// Whether the digits of `decimal` are those of the shortest text that reads
// back as `number`. Its value, an integer times a power of ten both exact in
// a double, is rounded once here, as reading its text back rounds it. Two
// decimals of at most 15 digits never read back as the same double, so no
// text of fewer digits reads back as `number` either. A whole number written
// with zeros before the point must also be exact: std::to_chars writes the
// exact digits of a whole number rather than other digits as long.
bool is_shortest_text(const Decimal& decimal, double number) {
  double value;
  if (!exact_value(decimal, value)) return false;
  if (decimal.exponent - (decimal.count - 1) > 0 && std::fabs(value) >= kTwoTo53) return false;
  return value == number;
}

// The value of a number's text when it is a decimal of at most 15 digits
// times a power of ten within 22: then the one correctly rounded operation
// gives what reading the text in full gives.
bool read_exact_number(std::string_view text, double& out) {
  Decimal decimal;
  return read_decimal(text, decimal) && exact_value(decimal, out);
}

char* write_digits(char* p, const char* digits, int count) {
  std::memcpy(p, digits, static_cast<size_t>(count));
  return p + count;
}

// Writes `decimal` as std::to_chars writes a double: the shorter of the plain
// and the exponent form, the plain one when they are as long.
char* write_decimal(char* p, const Decimal& decimal) {
  const int n = decimal.count, e = decimal.exponent;
  const int exponent_size = n + (n > 1 ? 1 : 0) + 2 + (e <= -100 || e >= 100 ? 3 : 2);
  const int plain_size = e >= 0 ? std::max(n, e + 1) + (n > e + 1 ? 1 : 0) : n + 1 - e;
  if (decimal.negative) *p++ = '-';
  if (plain_size <= exponent_size) {
    if (e < 0) {
      *p++ = '0';
      *p++ = '.';
      std::memset(p, '0', static_cast<size_t>(-e - 1));
      return write_digits(p - e - 1, decimal.digits, n);
    }
    if (n <= e + 1) {
      p = write_digits(p, decimal.digits, n);
      std::memset(p, '0', static_cast<size_t>(e + 1 - n));
      return p + (e + 1 - n);
    }
    p = write_digits(p, decimal.digits, e + 1);
    *p++ = '.';
    return write_digits(p, decimal.digits + e + 1, n - e - 1);
  }
  *p++ = decimal.digits[0];
  if (n > 1) {
    *p++ = '.';
    p = write_digits(p, decimal.digits + 1, n - 1);
  }
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  const int a = e < 0 ? -e : e;
  if (a >= 100) *p++ = static_cast<char>('0' + a / 100);
  *p++ = static_cast<char>('0' + a / 10 % 10);
  *p++ = static_cast<char>('0' + a % 10);
  return p;
}

// Writes `number`, whose slot holds `text`: the text of a number read from a
// report is mostly its shortest exact text already, or holds its digits,
// which are then written without working them out again.
char* write_number(char* p, double number, std::string_view text) {
  if (std::isnan(number)) return write_literal(p, "\"nan\"");
  if (std::isinf(number)) return write_literal(p, number > 0 ? "\"inf\"" : "\"-inf\"");
  Decimal decimal;
  if (read_decimal(text, decimal) && is_shortest_text(decimal, number)) {
    return write_decimal(p, decimal);
  }
  return std::to_chars(p, p + kNumberRoom, number)
      .ptr;  // the shortest text that reads back exactly
}

// The end of the JSON number at `pos` in `s` (the grammar, which
// std::from_chars alone does not hold to), or npos when none is there.
size_t json_number_end(std::string_view s, size_t pos) {
  auto digit_at = [&](size_t i) { return i < s.size() && is_digit(s[i]); };
  auto digits = [&](size_t i) {
    while (digit_at(i)) ++i;
    return i;
  };
  if (pos < s.size() && s[pos] == '-') ++pos;
  if (pos < s.size() && s[pos] == '0') {
    ++pos;
  } else if (digit_at(pos)) {
    pos = digits(pos);
  } else {
    return std::string_view::npos;
  }
  if (pos < s.size() && s[pos] == '.') {
    if (!digit_at(pos + 1)) return std::string_view::npos;
    pos = digits(pos + 1);
  }
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    if (!digit_at(pos)) return std::string_view::npos;
    pos = digits(pos);
  }
  return pos;
}

// Bytes that stand for themselves inside a string being read.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x80; ++b) t[static_cast<size_t>(b)] = b != '"' && b != '\\';
  return t;
}();

// The end of the run of plain bytes (kPlain) in `s` from `pos`. Eight bytes
// are looked at in one step while eight remain: a byte at or above 0x80, below
// 0x20, a quote or a backslash sets its high bit in `stop`. A borrow only ever
// runs upwards from a byte that stops, so the lowest bit set is the first of them.
size_t plain_run_end(std::string_view s, size_t pos) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  static_assert(std::endian::native == std::endian::little);
  for (; pos + 8 <= s.size(); pos += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + pos, 8);
    const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
    const uint64_t stop = (w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                           ((backslash - kOnes) & ~backslash)) &
                          kHigh;
    if (stop != 0) return pos + static_cast<size_t>(std::countr_zero(stop) / 8);
  }
  while (pos < s.size() && kPlain[static_cast<unsigned char>(s[pos])]) ++pos;
  return pos;
}

// A reader of exactly one column. It never recurses: a value nests one level at most.
class ColumnReader {
 public:
  explicit ColumnReader(std::string_view column) : s_(column) {}
  bool column(Object& object);
  const std::string& error() const { return error_; }

 private:
  int peek() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }
  bool take(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
  }
  void skip_space() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++pos_;
  }
  bool fail_at(size_t at, std::string_view what);
  bool fail(std::string_view what) {
    return fail_at(pos_, pos_ < s_.size() ? what : std::string_view("unexpected end"));
  }
  bool after_object();
  bool value(Slot& slot);
  bool string(std::string& out);
  // A string as a view: into the column when it holds no escape and no
  // byte to decode (most do), else into `scratch`.
  bool string_view(std::string_view& view, std::string& scratch) {
    if (peek() == '"') {
      const size_t start = pos_ + 1;
      const size_t end = plain_run_end(s_, start);
      if (end < s_.size() && s_[end] == '"') {
        view = s_.substr(start, end - start);
        pos_ = end + 1;
        return true;
      }
    }
    if (!string(scratch)) return false;
    view = scratch;
    return true;
  }
  // A string into the slot's text.
  bool text(Slot& slot) {
    std::string_view view;
    if (!string_view(view, text_)) return false;
    slot.text.assign(view, arena_);
    return true;
  }
  bool escape(std::string& out);
  bool number(double& out);

  std::string_view s_;
  Arena* arena_ = nullptr;  // the object's
  size_t pos_ = 0;
  std::string name_, field_, text_;  // scratch, reused for every slot
  std::string error_;
};

bool ColumnReader::fail_at(size_t at, std::string_view what) {
  error_ = "slots column: ";
  error_.append(what).append(" at byte ").append(std::to_string(at + 1));
  return false;
}

bool ColumnReader::column(Object& object) {
  arena_ = object.arena();
  skip_space();
  if (!take('{')) return fail("expected '{'");
  skip_space();
  if (take('}')) return after_object();
  for (;;) {
    skip_space();
    const size_t at = pos_;
    std::string_view name;
    if (!string_view(name, name_)) return false;
    skip_space();
    if (!take(':')) return fail("expected ':'");
    bool added;
    Slot& slot = object.find_or_append(name, added);
    if (!added) return fail_at(at, "a slot named twice");
    skip_space();
    if (!value(slot)) return false;
    skip_space();
    if (take(',')) continue;
    if (take('}')) return after_object();
    return fail("expected ',' or '}'");
  }
}

bool ColumnReader::after_object() {
  skip_space();
  return pos_ == s_.size() || fail("unexpected text after the object");
}

bool ColumnReader::value(Slot& slot) {
  if (peek() == '"') return text(slot);
  if (!take('{')) return fail("expected a string or an object");
  bool has_text = false, has_number = false;
  skip_space();
  if (take('}')) return true;
  for (;;) {
    skip_space();
    const size_t at = pos_;
    std::string_view field;
    if (!string_view(field, field_)) return false;
    skip_space();
    if (!take(':')) return fail("expected ':'");
    skip_space();
    if (field == "text" && !has_text) {
      has_text = true;
      if (!text(slot)) return false;
    } else if (field == "number" && !has_number) {
      has_number = true;
      if (!number(slot.number)) return false;
    } else {
      return fail_at(
          at, field == "text" || field == "number" ? "a field named twice" : "an unknown field");
    }
    skip_space();
    if (take(',')) continue;
    if (take('}')) return true;
    return fail("expected ',' or '}'");
  }
}

bool ColumnReader::string(std::string& out) {
  out.clear();
  if (!take('"')) return fail("expected a string");
  for (;;) {
    const size_t run = pos_;
    pos_ = plain_run_end(s_, pos_);
    out.append(s_.data() + run, pos_ - run);
    const int c = peek();
    if (c < 0) return fail_at(pos_, "an unterminated string");
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (!escape(out)) return false;
      continue;
    }
    if (c < 0x20) return fail("a control byte inside a string");
    // U+0080 to U+00FF in UTF-8, as a client may write them.
    const int next = pos_ + 1 < s_.size() ? static_cast<unsigned char>(s_[pos_ + 1]) : -1;
    if ((c == 0xC2 || c == 0xC3) && (next & 0xC0) == 0x80) {
      out.push_back(static_cast<char>(((c & 3) << 6) | (next & 0x3F)));
      pos_ += 2;
      continue;
    }
    return fail("a character beyond U+00FF or a byte that is not UTF-8");
  }
}

bool ColumnReader::escape(std::string& out) {
  const size_t at = pos_;  // the backslash
  unsigned code = 0;
  switch (decode_json_escape(s_, pos_, out, code)) {
    case JsonEscape::kOk: return true;
    case JsonEscape::kInvalid: return fail_at(at, "an invalid escape");
    case JsonEscape::kBadHex: return fail_at(at, "an invalid \\u escape");
    case JsonEscape::kBeyond8Bits: return fail_at(at, "a character beyond U+00FF");
  }
  return false;
}

bool ColumnReader::number(double& out) {
  const size_t start = pos_;
  if (peek() == '"') {
    if (!string(field_)) return false;
    if (field_ == "nan") {
      out = std::numeric_limits<double>::quiet_NaN();
    } else if (field_ == "inf" || field_ == "-inf") {
      out = field_[0] == '-' ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
    } else {
      return fail_at(start, "expected a number");
    }
    return true;
  }
  pos_ = json_number_end(s_, start);
  if (pos_ == std::string_view::npos) {
    pos_ = start;
    return fail_at(start, "expected a number");
  }
  if (read_exact_number(s_.substr(start, pos_ - start), out)) return true;
  auto r = std::from_chars(s_.data() + start, s_.data() + pos_, out);
  if (r.ec != std::errc() || r.ptr != s_.data() + pos_)
    return fail_at(start, "a number out of range");
  return true;
}

// The most bytes of a slot besides its two strings escaped at worst: their
// quotes, the punctuation, the object form's field names and a number.
constexpr size_t kPerSlot = 2 + 2 + 2 + sizeof("{\"text\":,\"number\":}") + kNumberRoom;

template <class S>
size_t max_column_size(const S* slots, size_t n) {
  size_t size = 2;
  for (size_t i = 0; i < n; ++i) {
    size += 6 * (slots[i].name.size() + slots[i].text.size()) + kPerSlot;
  }
  return size;
}

// Writes one slot of a column, its name and its value, without the ','
// that parts it from the slot before.
char* write_slot_entry(char* p, std::string_view name, std::string_view text, double number) {
  p = write_string(p, name);
  *p++ = ':';
  if (number == 0 && !std::signbit(number)) return write_string(p, text);
  p = write_literal(p, "{\"text\":");
  p = write_string(p, text);
  p = write_literal(p, ",\"number\":");
  p = write_number(p, number, text);
  *p++ = '}';
  return p;
}

template <class S>
char* write_column(char* p, const S* slots, size_t n) {
  *p++ = '{';
  for (size_t i = 0; i < n; ++i) {
    if (i) *p++ = ',';
    p = write_slot_entry(p, slots[i].name, slots[i].text, slots[i].number);
  }
  *p++ = '}';
  return p;
}

}  // namespace

size_t max_slots_column_size(std::span<const Slot> slots) {
  return max_column_size(slots.data(), slots.size());
}

size_t max_slots_column_size(std::span<const SlotView> slots) {
  return max_column_size(slots.data(), slots.size());
}

char* write_slots_column(char* p, std::span<const Slot> slots) {
  return write_column(p, slots.data(), slots.size());
}

char* write_slots_column(char* p, std::span<const SlotView> slots) {
  return write_column(p, slots.data(), slots.size());
}

void append_slots_column(std::string& out, std::span<const Slot> slots) {
  const size_t old = out.size();
  out.resize(old + max_slots_column_size(slots));
  char* end = write_slots_column(out.data() + old, slots);
  out.resize(static_cast<size_t>(end - out.data()));
}

namespace {

// The take_* calls below take what they match off the front of `rest`.
bool take_bytes(std::string_view& rest, std::string_view bytes) {
  if (rest.size() < bytes.size() || std::memcmp(rest.data(), bytes.data(), bytes.size()) != 0)
    return false;
  rest.remove_prefix(bytes.size());
  return true;
}

bool take_byte(std::string_view& rest, char c) {
  if (rest.empty() || rest.front() != c) return false;
  rest.remove_prefix(1);
  return true;
}

// The string of `bytes`. Bytes that the writer writes as they are are
// compared as they are: a string of the column that holds them alone,
// between its quotes, holds no escape, so it reads back as those bytes.
bool take_string(std::string_view& rest, std::string_view bytes, std::string& scratch) {
  const size_t n = bytes.size();
  if (rest.size() < n + 2 || rest[0] != '"') return false;
  size_t i = 0;
  while (i < n && kEscapes[static_cast<unsigned char>(bytes[i])] == 0 && rest[i + 1] == bytes[i])
    ++i;
  if (i == n) {
    if (rest[n + 1] != '"') return false;
    rest.remove_prefix(n + 2);
    return true;
  }
  if (kEscapes[static_cast<unsigned char>(bytes[i])] == 0) return false;  // a byte differs
  if (scratch.size() < 2 + 6 * bytes.size()) scratch.resize(2 + 6 * bytes.size());
  const char* end = write_string(scratch.data(), bytes);
  return take_bytes(rest,
                    std::string_view(scratch.data(), static_cast<size_t>(end - scratch.data())));
}

// The number `number` of a slot holding `text`. A number read from a report
// is most often spelled in the column as its text: the row's spelling then
// reads back as `number` when the text does, as the column reader reads it.
bool take_number(std::string_view& rest, double number, std::string_view text) {
  double as_read;
  if (rest.size() > text.size() && rest[text.size()] == '}' && rest.starts_with(text) &&
      json_number_end(text, 0) == text.size() && read_exact_number(text, as_read) &&
      std::memcmp(&as_read, &number, sizeof number) == 0) {
    rest.remove_prefix(text.size());
    return true;
  }
  char digits[kNumberRoom];
  const char* end = write_number(digits, number, text);
  return take_bytes(rest, std::string_view(digits, static_cast<size_t>(end - digits)));
}

}  // namespace

bool take_written_slot(std::string_view& rest, std::string_view name, std::string_view text,
                       double number, std::string& scratch) {
  std::string_view r = rest;
  if (!take_string(r, name, scratch) || !take_byte(r, ':')) return false;
  if (number == 0 && !std::signbit(number)) {
    if (!take_string(r, text, scratch)) return false;
  } else {
    if (!take_bytes(r, "{\"text\":") || !take_string(r, text, scratch) ||
        !take_bytes(r, ",\"number\":"))
      return false;
    if (!take_number(r, number, text) || !take_byte(r, '}')) return false;
  }
  // The ',' before the next slot, or the column's end.
  if (take_byte(r, ',')) {
    rest = r;
    return true;
  }
  if (r != "}") return false;
  rest = {};
  return true;
}

bool read_slots_column(std::string_view column, Object& object, std::string& error) {
  object.clear_slots();
  ColumnReader reader(column);
  if (reader.column(object)) return true;
  object.clear_slots();
  error = reader.error();
  return false;
}

}  // namespace kivra::objfile
