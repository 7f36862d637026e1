// The line-pattern matcher.
//
// A pattern is a sequence of elements separated by newlines (MS, N, T, ALN,
// ET, ETN, ANY, COLON, EOL, quoted and unquoted literals, captures such as
// #TEMP[N,MS]). Patterns are parsed once into a flat element vector and cached
// by their text (PatternCache); matching walks that vector over a line and
// fills the capture list it is given. Nothing here knows a run.
#ifndef KIVRA_PATTERN_MATCHER_H_
#define KIVRA_PATTERN_MATCHER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "pattern/capture_list.h"
#include "pattern/pattern_handle.h"

namespace kivra {

// Results of a match.
inline constexpr int kMatch = 0;
inline constexpr int kMatchLaterElementFailed = -1;
inline constexpr int kMatchFirstElementFailed = -2;
inline constexpr int kMatchMalformedPattern = -3;
inline constexpr int kMatchMalformedCapture = -4;

// Parsed patterns keyed by their text. Beyond a few thousand distinct texts
// it starts afresh; handles it gave out stay valid. One thread at a time.
class PatternCache {
 public:
  PatternCache();
  ~PatternCache();
  PatternCache(PatternCache&&) noexcept;
  PatternCache& operator=(PatternCache&&) noexcept;

  // The handle of `pattern`'s parsed form, parsing it at its first use.
  PatternHandle find(std::string_view pattern);
  // The parsed form itself, valid until the next call of find or parsed.
  const CompiledPattern& parsed(std::string_view pattern);

  struct Impl;  // matcher.cc

 private:
  std::unique_ptr<Impl> impl_;
};

// Matches `pattern` (not empty) against `line` from its first character.
// Fills `captures` (emptied first, left as the attempt leaves them on
// failure), sets `end` to where the walk stopped, and returns one of the
// kMatch* results.
//
// The line text is `line` up to its first NUL. After a failure `end` is
// where the failing element left it: at that element's start, except after
// a failed search of ET or ETN, which leaves it where the scan stopped. ET or
// ETN as the last element fails (-2). The empty unquoted element matches only
// at the end of the line text; a lone double quote is the empty quoted
// literal. Captures are kept whole, however many a pattern makes.
int match(const PatternHandle& pattern, const std::string& line, CaptureList& captures,
          size_t& end);

// The same with the pattern's text, looked up in `cache`.
int match_text(PatternCache& cache, std::string_view pattern, const std::string& line,
               CaptureList& captures, size_t& end);

}  // namespace kivra

#endif  // KIVRA_PATTERN_MATCHER_H_
