// Readable accounts of matches.
#include "pattern/explain.h"

#include <cstdio>

namespace kivra {
namespace {

// A text between double quotes, with line ends, control bytes, quotes and
// backslashes escaped so that every byte is visible.
std::string shown(std::string_view text) {
  std::string out = "\"";
  // Taken as unsigned char, bytes from 128 up pass the >= 127 test and print as two hex digits:
  // 0xE9 gives \xE9.
  for (unsigned char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

// Words for the result of a whole match; a code outside 0 to -4 comes out as the bare number.
std::string result_text(int result) {
  switch (result) {
    case 0: return "0 (match)";
    case -1: return "-1 (a later element failed)";
    case -2: return "-2 (the first element failed)";
    case -3: return "-3 (malformed pattern)";
    case -4: return "-4 (malformed capture)";
  }
  return std::to_string(result);
}

std::string step_text(const ElementStep& s, std::string_view line) {
  std::string out = "  " + std::to_string(s.index + 1) + " " + shown(s.element) + ": ";
  // Both offsets are clamped, end first, so that substr can't throw and the length can't wrap:
  // with 5 bytes, start 7 and end 9 both become 5 and the text is empty.
  size_t end = s.end < line.size() ? s.end : line.size();
  size_t start = s.start < end ? s.start : end;
  std::string_view consumed = line.substr(start, end - start);
  if (s.result == 0) {
    out += "consumed " + shown(consumed) + " at " + std::to_string(s.start);
    if (s.captured) out += ", captured " + shown(s.capture_value);
  } else if (s.result == -2) {
    out += "failed at " + std::to_string(s.start);
    // A failed element may still have moved the cursor, as ET does when its stop literal isn't
    // found.
    if (s.end != s.start)
      out += " (scanned " + shown(consumed) + " up to " + std::to_string(s.end) + ")";
    // At most 20 bytes are shown; at the line's end this is "".
    out += ", next text " + shown(line.substr(end, 20));
  } else {
    out += "malformed, result " + std::to_string(s.result);
  }
  return out + "\n";
}

}  // namespace

std::string explain_match(size_t line_number, std::string_view line, int result,
                          const std::vector<ElementStep>& steps, size_t element_count) {
  std::string out = "line " + std::to_string(line_number) + " " + shown(line) + "\n";
  for (const ElementStep& s : steps) out += step_text(s, line);
  // The failing element has a step too: 5 elements failing at the second leave 3. The test also
  // keeps the unsigned difference from wrapping.
  if (steps.size() < element_count)
    out +=
        "  (" + std::to_string(element_count - steps.size()) + " later element(s) not reached)\n";
  out += "  result " + result_text(result) + "\n";
  return out;
}

}  // namespace kivra
