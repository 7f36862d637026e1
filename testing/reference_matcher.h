// An obvious matcher for comparison: reads the pattern text again, element
// by element, on every call, and grows numbers with is_number_text itself.
#ifndef KIVRA_TESTING_REFERENCE_MATCHER_H_
#define KIVRA_TESTING_REFERENCE_MATCHER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivra::testing {

struct ReferenceResult {
  int result = 0;
  size_t line_pos = 0;
  std::vector<std::pair<std::string, std::string>> captures;
};

ReferenceResult reference_match(std::string_view pattern, std::string_view line);

}  // namespace kivra::testing

#endif  // KIVRA_TESTING_REFERENCE_MATCHER_H_
