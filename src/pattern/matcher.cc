#include "pattern/matcher.h"
namespace kivra {
struct PatternCache {};
void PatternCacheDeleter::operator()(PatternCache* c) const { delete c; }
}  // namespace kivra
