// A line pattern parsed into a flat vector of elements. Parsing decides, for
// each element, what it is and what it will do when the matcher reaches it;
// a malformed element is kept as an error element whose result is returned
// only when the match gets that far, so a parsed pattern behaves exactly like
// the element-by-element reading of its text.
#ifndef KIVRA_PATTERN_COMPILED_PATTERN_H_
#define KIVRA_PATTERN_COMPILED_PATTERN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_context.h"

namespace kivra {

// Longest element: an element of this length or more makes the pattern malformed.
inline constexpr size_t kElementLimit = kPieceLimit;
// Longest stop element that ET and ETN accept.
inline constexpr size_t kStopElementLimit = 255;

enum class ElementOp : uint8_t {
  kMs,
  kNumber,
  kText,
  kAlnum,
  kEt,
  kEtn,
  kAny,
  kQuoted,
  kCapture,
  kColon,
  kEol,
  kLiteral,
  kError,  // `result` is returned when the element is reached
};

// What the main type of a capture is.
enum class CaptureType : uint8_t { kNumber, kText, kAlnum, kEt, kEtn };

// How ET and ETN decide where to stop, from the element that follows.
enum class StopMode : uint8_t {
  kNone,        // no element follows: the scan fails
  kError,       // `stop_result` is returned
  kClass,       // while the character is in the scan class
  kNotBlank,    // ... and not a blank
  kNotColon,    // ... and not ':'
  kSearch,      // search for the literal `stop` (quoted or unquoted)
  kNeverFound,  // a malformed quoted literal: scan the class, then fail
};

struct Element {
  ElementOp op = ElementOp::kLiteral;
  int8_t result = 0;  // kError: the result
  // Literals: the text to compare (quoted: between the quotes). Captures: the name.
  uint32_t text_off = 0, text_len = 0;
  // The element as written, for explanations.
  uint32_t src_off = 0, src_len = 0;
  // Captures.
  CaptureType capture_type = CaptureType::kNumber;
  bool optional = false;   // MS among the capture's types
  uint32_t name_hash = 0;  // NameValueList::hash_of the name
  // ET, ETN and captures of those types.
  StopMode stop = StopMode::kNone;
  int8_t stop_result = 0;
  bool stop_quoted = false;  // kSearch: the stop literal was quoted
  uint32_t stop_off = 0, stop_len = 0;
};

struct CompiledPattern {
  std::string text;  // the pattern text; offsets of the elements point into it
  std::vector<Element> elements;
  // Set when the pattern begins with MS and a non-empty literal without a
  // NUL byte (elements[1]): the matcher compares that literal with the line
  // before anything else, so that a line without it is refused at once.
  bool lead_literal = false;
  unsigned char lead_byte = 0;  // the literal's first byte, when lead_literal

  std::string_view view(uint32_t off, uint32_t len) const {
    return std::string_view(text).substr(off, len);
  }
};

// Parses `pattern` (elements separated by '\n'; a final '\n' adds no element).
CompiledPattern compile_pattern(std::string_view pattern);

}  // namespace kivra

#endif  // KIVRA_PATTERN_COMPILED_PATTERN_H_
