// A handle to a parsed pattern, kept by the scans and definitions that test
// the same pattern again and again.
#ifndef KIVRA_PATTERN_PATTERN_HANDLE_H_
#define KIVRA_PATTERN_PATTERN_HANDLE_H_

#include <cassert>
#include <memory>

namespace kivra {

struct CompiledPattern;

// A pattern parsed once for the many lines of a scan: matching through the
// handle gives what matching its text gives, without looking the text up
// again. The handle keeps the parsed pattern alive by itself.
class PatternHandle {
 public:
  PatternHandle() = default;
  explicit PatternHandle(std::shared_ptr<const CompiledPattern> pattern)
      : pattern_(std::move(pattern)) {}
  bool empty() const { return pattern_ == nullptr; }
  const CompiledPattern& get() const {
    assert(pattern_ != nullptr);
    return *pattern_;
  }

 private:
  std::shared_ptr<const CompiledPattern> pattern_;
};

}  // namespace kivra

#endif  // KIVRA_PATTERN_PATTERN_HANDLE_H_
