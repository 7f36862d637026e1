// A handle to a parsed pattern, kept by the scans and definitions that test
// the same pattern again and again.
#ifndef KIVRA_PATTERN_PATTERN_HANDLE_H_
#define KIVRA_PATTERN_PATTERN_HANDLE_H_

#include <memory>
#include <string_view>

namespace kivra {

struct LoadRun;
struct CompiledPattern;

// A pattern parsed once for the many lines of a scan: matching through the
// handle gives what match_text gives for its text, without looking the text
// up again. The handle keeps the parsed pattern alive by itself.
class PatternHandle {
 public:
  bool empty() const { return pattern_ == nullptr; }

 private:
  friend PatternHandle find_compiled_pattern(LoadRun& run, std::string_view pattern);
  friend int match_compiled(LoadRun& run, const PatternHandle& pattern);
  std::shared_ptr<const CompiledPattern> pattern_;
};

}  // namespace kivra

#endif  // KIVRA_PATTERN_PATTERN_HANDLE_H_
