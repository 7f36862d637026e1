/*
 * Turns the JSON form of an object file into JsonObject lists and writes strings and slot values
 * back as JSON. parse_object_document drives one DocumentReader, whose methods go down a fixed
 * three levels (document, object, slot value) by giving members() a callback for the values. The
 * reading methods share pos_: each starts on the first character of its item and on success leaves
 * the reader just past the last. A false result has already set error_ through fail() and is
 * passed straight up. The writers only append to the caller's string.
 */
#include "host/object_file_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "host/json_escape.h"

namespace kivra {
namespace {

// A reader for exactly the document shape above. It never recurses, so no
// input can exhaust the stack, and every failure names its position.
class DocumentReader {
 public:
  explicit DocumentReader(std::string_view text) : s_(text) {}

  bool document(std::vector<JsonObject>& objects);
  const std::string& error() const { return error_; }

 private:
  // An int, so that -1 for the end differs from every byte: a zero byte gives 0, and 0xE9 gives
  // 233, which a signed char would make negative.
  int peek() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }
  void skip_space();
  bool fail(size_t at, std::string_view what);
  bool fail_here(std::string_view what);
  template <class OnMember>
  bool members(OnMember&& on_member);
  bool string(std::string& out);
  bool escape(std::string& out);
  bool utf8(std::string& out);
  bool text(std::string& out);
  bool number(double& out);
  bool slot_value(JsonSlot& slot);
  bool object_value(JsonObject& object);

  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
};

void DocumentReader::skip_space() {
  while (pos_ < s_.size() &&
         (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
    ++pos_;
  }
}

bool DocumentReader::fail(size_t at, std::string_view what) {
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < at && i < s_.size(); ++i) {
    if (s_[i] == '\n') ++line, line_start = i + 1;
  }
  size_t column = 1;
  for (size_t i = line_start; i < at && i < s_.size(); ++i) {
    if ((static_cast<unsigned char>(s_[i]) & 0xC0) != 0x80) ++column;  // UTF-8 lead bytes
  }
  error_ = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  error_.append(what);
  return false;
}

// At the end of the text it matters little what was expected, so the message names the end instead
// of `what`.
bool DocumentReader::fail_here(std::string_view what) {
  if (pos_ >= s_.size()) return fail(pos_, "unexpected end of the document");
  return fail(pos_, what);
}

// The members of a JSON object, the reader standing on its '{'. Calls
// on_member(name, position of the name) with the reader at the value.
template <class OnMember>
bool DocumentReader::members(OnMember&& on_member) {
  ++pos_;
  skip_space();
  if (peek() == '}') {
    ++pos_;
    return true;
  }
  std::string name;
  for (;;) {
    skip_space();
    // Kept for on_member: a duplicate or unknown name is reported where the name starts, not where
    // the reader stands by then.
    size_t at = pos_;
    if (peek() != '"') return fail_here("expected a name in double quotes");
    if (!string(name)) return false;
    skip_space();
    if (peek() != ':') return fail_here("expected ':' after the name");
    ++pos_;
    skip_space();
    if (!on_member(name, at)) return false;
    skip_space();
    if (peek() == ',') {
      // A comma leads back to the test for a quote above, so a trailing comma before '}' is an
      // error.
      ++pos_;
    } else if (peek() == '}') {
      ++pos_;
      return true;
    } else {
      return fail_here("expected ',' or '}'");
    }
  }
}

bool DocumentReader::escape(std::string& out) {
  const size_t at = pos_;  // the backslash
  unsigned code = 0;
  switch (decode_json_escape(s_, pos_, out, code)) {
    case JsonEscape::kOk: return true;
    case JsonEscape::kInvalid: return fail(at, "invalid escape sequence");
    case JsonEscape::kBadHex:
      return fail(at, "invalid \\u escape: four hexadecimal digits expected");
    case JsonEscape::kBeyond8Bits: {
      char what[80];
      std::snprintf(what, sizeof what, "character U+%04X does not fit in 8 bits", code);
      return fail(at, what);
    }
  }
  return false;
}

// A character of two or more UTF-8 bytes: one byte of the text when it is
// U+0080 to U+00FF.
bool DocumentReader::utf8(std::string& out) {
  size_t at = pos_;
  // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end of
  // the text fails as invalid.
  auto byte = [&](size_t i) { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0u; };
  unsigned lead = byte(at);
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms of
  // ASCII; these get length 0, as do 0xF5 and above.
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  unsigned code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9. A bad one sets
  // length to 0, which ends the loop and fails below.
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) length = 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (length == 0) return fail(at, "invalid UTF-8");
  if (code > 0xFF) {
    char what[80];
    std::snprintf(what, sizeof what, "character U+%04X does not fit in 8 bits", code);
    return fail(at, what);
  }
  out.push_back(static_cast<char>(code));
  pos_ += length;
  return true;
}

bool DocumentReader::string(std::string& out) {
  out.clear();
  // An unterminated string is reported at its opening quote, since the end of the text would not
  // tell which string it was.
  size_t start = pos_++;
  for (;;) {
    int c = peek();
    if (c < 0) return fail(start, "unterminated string");
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (!escape(out)) return false;
    } else if (c < 0x20) {
      return fail(pos_, "control character in a string (write it as an escape)");
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos_;
    } else if (!utf8(out)) {
      return false;
    }
  }
}

// The array form puts a newline between its strings: ["a", ""] gives "a" and a newline, while []
// and [""] both give the empty text.
bool DocumentReader::text(std::string& out) {
  if (peek() == '"') return string(out);
  if (peek() != '[') return fail_here("expected a string or an array of strings");
  out.clear();
  ++pos_;
  skip_space();
  if (peek() == ']') {
    ++pos_;
    return true;
  }
  std::string line;
  for (bool first = true;; first = false) {
    skip_space();
    if (peek() != '"') return fail_here("expected a string in the array of lines");
    if (!string(line)) return false;
    if (!first) out.push_back('\n');
    out.append(line);
    skip_space();
    if (peek() == ',') {
      ++pos_;
    } else if (peek() == ']') {
      ++pos_;
      return true;
    } else {
      return fail_here("expected ',' or ']'");
    }
  }
}

// Checks the JSON grammar by hand and leaves only the conversion to from_chars, which also takes
// forms that JSON does not, such as "1.".
bool DocumentReader::number(double& out) {
  size_t at = pos_;
  if (peek() == '"') {
    std::string word;
    if (!string(word)) return false;
    if (word == "nan")
      out = std::numeric_limits<double>::quiet_NaN();
    else if (word == "inf")
      out = std::numeric_limits<double>::infinity();
    else if (word == "-inf")
      out = -std::numeric_limits<double>::infinity();
    else
      return fail(at, "expected a number (or \"nan\", \"inf\", \"-inf\")");
    return true;
  }
  auto digits = [&] {
    size_t from = pos_;
    while (peek() >= '0' && peek() <= '9') ++pos_;
    return pos_ > from;
  };
  if (peek() == '-') ++pos_;
  // After a leading zero only a fraction or an exponent may come: for 012 the number ends after
  // the 0, and members() then fails on the 1.
  if (peek() == '0') {
    ++pos_;
  } else if (!digits()) {
    return fail(at, "expected a number");
  }
  if (peek() == '.') {
    ++pos_;
    if (!digits()) return fail_here("expected a digit after the decimal point");
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!digits()) return fail_here("expected a digit in the exponent");
  }
  // Does not depend on the locale, unlike strtod. A literal such as 1e999 gives an error code and
  // is refused, not turned into infinity.
  auto [end, ec] = std::from_chars(s_.data() + at, s_.data() + pos_, out);
  if (ec != std::errc() || end != s_.data() + pos_) return fail(at, "number out of range");
  return true;
}

// Both values are reset first, as the string form sets no number and the object form may leave out
// either field: {} gives an empty text and 0.
bool DocumentReader::slot_value(JsonSlot& slot) {
  slot.text.clear();
  slot.number = 0;
  if (peek() == '"' || peek() == '[') return text(slot.text);
  if (peek() != '{') return fail_here("expected a string, an array of strings or an object");
  bool has_text = false, has_number = false;
  return members([&](const std::string& name, size_t at) {
    // For an unknown name this refers to has_number, but the next test returns before `seen` is
    // used.
    bool& seen = name == "text" ? has_text : has_number;
    if (name != "text" && name != "number") {
      return fail(at, "unknown field (a slot value has only \"text\" and \"number\")");
    }
    if (seen) return fail(at, "duplicate field \"" + name + "\"");
    seen = true;
    return name == "text" ? text(slot.text) : number(slot.number);
  });
}

// The cut at 80 bytes splits no character, since each byte is a character of its own here.
std::string quoted(std::string_view bytes) {
  std::string q;
  append_json_string(q, bytes.substr(0, 80));
  return q;
}

bool DocumentReader::object_value(JsonObject& object) {
  if (peek() != '{') return fail_here("expected an object of slots {...}");
  // Holds copies, as members() reuses its name buffer for the next name.
  std::unordered_set<std::string> names;
  return members([&](const std::string& name, size_t at) {
    if (!names.insert(name).second) return fail(at, "duplicate slot name " + quoted(name));
    JsonSlot& slot = object.slots.emplace_back();
    slot.name = name;
    return slot_value(slot);
  });
}

bool DocumentReader::document(std::vector<JsonObject>& objects) {
  objects.clear();
  if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a byte order mark is let pass
  skip_space();
  if (peek() != '{') return fail_here("the document must be a JSON object {...}");
  std::unordered_set<std::string> names;
  bool ok = members([&](const std::string& name, size_t at) {
    if (!names.insert(name).second) return fail(at, "duplicate object name " + quoted(name));
    // The reference stays valid while object_value() fills it: `objects` grows only here, at the
    // next name.
    JsonObject& object = objects.emplace_back();
    object.name = name;
    return object_value(object);
  });
  if (!ok) return false;
  skip_space();
  // White space may follow the document; anything else, such as a second object, is refused.
  if (pos_ != s_.size()) return fail(pos_, "unexpected text after the document");
  return true;
}

void append_indent(std::string& out, int indent) { out.append(static_cast<size_t>(indent), ' '); }

// Writes what text() reads back as the same bytes: "a" and a newline become the lines "a" and "",
// so the final newline is not lost.
void append_text(std::string& out, std::string_view text, int indent) {
  if (text.find('\n') == std::string_view::npos) {
    append_json_string(out, text);
    return;
  }
  out.append("[\n");
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    append_indent(out, indent + 2);
    // For the last line `end` is npos, which substr takes as the rest of the text.
    append_json_string(out, text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    out.append(",\n");
    start = end + 1;
  }
  out.push_back('\n');
  append_indent(out, indent);
  out.push_back(']');
}

void append_number(std::string& out, double number) {
  if (std::isnan(number)) {
    out.append("\"nan\"");
  } else if (std::isinf(number)) {
    out.append(number > 0 ? "\"inf\"" : "\"-inf\"");
  } else {
    char buffer[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // which fit easily in 64 bytes.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, ec == std::errc() ? end : buffer);
  }
}

}  // namespace

bool parse_object_document(std::string_view json, std::vector<JsonObject>& objects,
                           std::string& error) {
  DocumentReader reader(json);
  if (reader.document(objects)) return true;
  // What was read before the failure is dropped below, so the caller never gets half a document.
  // On success `error` is left as it was.
  error = reader.error();
  objects.clear();
  return false;
}

void append_json_string(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    // `continue` in a case goes on to the next byte; only the default reaches the range tests
    // below.
    switch (b) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '\n': out.append("\\n"); continue;
      case '\r': out.append("\\r"); continue;
      case '\t': out.append("\\t"); continue;
      case '\b': out.append("\\b"); continue;
      case '\f': out.append("\\f"); continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F) {
      out.append("\\u00").push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else if (b < 0x80) {
      out.push_back(ch);
    } else {
      // The reverse of utf8(): 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  out.push_back('"');
}

void append_json_slot_value(std::string& out, std::string_view text, double number, int indent) {
  if (number == 0) {  // NaN is not 0: it takes the object form too
    append_text(out, text, indent);
    return;
  }
  // The brace gets no indent of its own: the value starts on a line the caller has already begun.
  out.append("{\n");
  append_indent(out, indent + 2);
  out.append("\"text\": ");
  append_text(out, text, indent + 2);
  out.append(",\n");
  append_indent(out, indent + 2);
  out.append("\"number\": ");
  append_number(out, number);
  out.push_back('\n');
  append_indent(out, indent);
  out.push_back('}');
}

}  // namespace kivra
