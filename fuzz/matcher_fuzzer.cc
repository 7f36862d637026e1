// Fuzzes the matcher and the number test. The input is a pattern, a 0x01
// byte and a line (which may hold NULs). The matcher must agree with the
// reference matcher of the tests, is_number_text with the general test
// through the library alone, and the matcher's candidate test with
// is_number_text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pattern/matcher.h"
#include "pattern/matcher_number.h"
#include "pattern/numbers.h"
#include "run/load_run.h"
#include "testing/reference_matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\x01');
  std::string pattern = input.substr(0, cut);
  std::string line = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  kivra::LoadRun run;
  run.cur_line = line;
  int r = kivra::match_text(run, pattern);
  kivra::testing::ReferenceResult ref = kivra::testing::reference_match(pattern, line);
  if (r != ref.result || run.line_pos != ref.line_pos || run.captures.size() != ref.captures.size())
    std::abort();
  for (size_t i = 0; i < ref.captures.size(); ++i) {
    if (run.captures.name(i) != ref.captures[i].first ||
        run.captures.value(i) != ref.captures[i].second)
      std::abort();
  }
  // Matching again through the cache gives the same.
  run.cur_pattern = pattern;
  if (kivra::match_pattern(run) != r || run.line_pos != ref.line_pos) std::abort();

  std::string a = line.substr(0, 64), b = a, c = a;
  double value = 0, library_value = 0;
  const int result = kivra::is_number_text(a, value);
  if (kivra::is_number_text_by_library(c, library_value) != result || a != c ||
      std::memcmp(&value, &library_value, sizeof value) != 0)
    std::abort();
  if (kivra::number_text_accepted(b) != (result == kivra::kIsNumber) || a != b) std::abort();
  return 0;
}
