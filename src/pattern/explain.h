// Element-by-element account of one match, for people who write patterns.
#ifndef KIVRA_PATTERN_EXPLAIN_H_
#define KIVRA_PATTERN_EXPLAIN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/capture_list.h"
#include "pattern/matcher.h"

namespace kivra {

// One element as the match met it. `element` is the element as written; the
// element consumed line[start, end) (end is where it left the cursor,
// also on failure). `result` is the element's own result: 0 matched, -2
// failed, -3 or -4 malformed. `element` is valid while the pattern text is.
struct ElementStep {
  size_t index = 0;
  std::string_view element;
  size_t start = 0, end = 0;
  int result = 0;
  bool captured = false;      // the element recorded a capture
  std::string capture_value;  // a copy: later captures move the capture list's storage
};

// match_text, recording a step per element reached (the elements after the
// failing one are not reached). Same result, end and captures.
int match_text_explained(PatternCache& cache, std::string_view pattern, const std::string& line,
                         CaptureList& captures, size_t& end, std::vector<ElementStep>& steps);

// Writes the steps of one line as readable text: a heading with the line
// number and result, then one line per element reached.
std::string explain_match(size_t line_number, std::string_view line, int result,
                          const std::vector<ElementStep>& steps, size_t element_count);

}  // namespace kivra

#endif  // KIVRA_PATTERN_EXPLAIN_H_
