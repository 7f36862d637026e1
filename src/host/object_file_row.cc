#include "host/object_file_row.h"

#include <array>
#include <charconv>
#include <cmath>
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

char* write_literal(char* p, std::string_view literal) {
  std::memcpy(p, literal.data(), literal.size());
  return p + literal.size();
}

char* write_number(char* p, double number) {
  if (std::isnan(number)) return write_literal(p, "\"nan\"");
  if (std::isinf(number)) return write_literal(p, number > 0 ? "\"inf\"" : "\"-inf\"");
  return std::to_chars(p, p + kNumberRoom, number).ptr;  // the shortest text that reads back exactly
}

// Bytes that stand for themselves inside a string being read.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x80; ++b) t[static_cast<size_t>(b)] = b != '"' && b != '\\';
  return t;
}();

bool is_digit(int c) { return c >= '0' && c <= '9'; }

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
  bool escape(std::string& out);
  bool number(double& out);

  std::string_view s_;
  size_t pos_ = 0;
  std::string name_, field_;  // scratch, reused for every slot
  std::string error_;
};

bool ColumnReader::fail_at(size_t at, std::string_view what) {
  error_ = "slots column: ";
  error_.append(what).append(" at byte ").append(std::to_string(at + 1));
  return false;
}

bool ColumnReader::column(Object& object) {
  skip_space();
  if (!take('{')) return fail("expected '{'");
  skip_space();
  if (take('}')) return after_object();
  for (;;) {
    skip_space();
    const size_t at = pos_;
    if (!string(name_)) return false;
    skip_space();
    if (!take(':')) return fail("expected ':'");
    bool added;
    Slot& slot = object.find_or_append(name_, added);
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
  if (peek() == '"') return string(slot.text);
  if (!take('{')) return fail("expected a string or an object");
  bool has_text = false, has_number = false;
  skip_space();
  if (take('}')) return true;
  for (;;) {
    skip_space();
    const size_t at = pos_;
    if (!string(field_)) return false;
    skip_space();
    if (!take(':')) return fail("expected ':'");
    skip_space();
    if (field_ == "text" && !has_text) {
      has_text = true;
      if (!string(slot.text)) return false;
    } else if (field_ == "number" && !has_number) {
      has_number = true;
      if (!number(slot.number)) return false;
    } else {
      return fail_at(at, field_ == "text" || field_ == "number" ? "a field named twice"
                                                                : "an unknown field");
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
    while (pos_ < s_.size() && kPlain[static_cast<unsigned char>(s_[pos_])]) ++pos_;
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
  // The JSON grammar, which std::from_chars alone does not hold to.
  take('-');
  if (!take('0')) {
    if (!is_digit(peek())) return fail_at(start, "expected a number");
    while (is_digit(peek())) ++pos_;
  }
  if (take('.')) {
    if (!is_digit(peek())) return fail_at(start, "expected a number");
    while (is_digit(peek())) ++pos_;
  }
  if (take('e') || take('E')) {
    if (!take('+')) take('-');
    if (!is_digit(peek())) return fail_at(start, "expected a number");
    while (is_digit(peek())) ++pos_;
  }
  auto r = std::from_chars(s_.data() + start, s_.data() + pos_, out);
  if (r.ec != std::errc() || r.ptr != s_.data() + pos_) return fail_at(start, "a number out of range");
  return true;
}

}  // namespace

size_t max_slots_column_size(const std::vector<Slot>& slots) {
  // Per slot: its two strings escaped at worst, the punctuation, the object
  // form's field names and a number.
  constexpr size_t kPerSlot = 2 + 2 + 2 + sizeof("{\"text\":,\"number\":}") + kNumberRoom;
  size_t size = 2;
  for (const Slot& slot : slots) size += 6 * (slot.name.size() + slot.text.size()) + kPerSlot;
  return size;
}

char* write_slots_column(char* p, const std::vector<Slot>& slots) {
  *p++ = '{';
  for (size_t i = 0; i < slots.size(); ++i) {
    const Slot& slot = slots[i];
    if (i) *p++ = ',';
    p = write_string(p, slot.name);
    *p++ = ':';
    if (slot.number == 0 && !std::signbit(slot.number)) {
      p = write_string(p, slot.text);
    } else {
      p = write_literal(p, "{\"text\":");
      p = write_string(p, slot.text);
      p = write_literal(p, ",\"number\":");
      p = write_number(p, slot.number);
      *p++ = '}';
    }
  }
  *p++ = '}';
  return p;
}

void append_slots_column(std::string& out, const std::vector<Slot>& slots) {
  const size_t old = out.size();
  out.resize(old + max_slots_column_size(slots));
  char* end = write_slots_column(out.data() + old, slots);
  out.resize(static_cast<size_t>(end - out.data()));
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
