// Equality and copies of short texts (names of objects, slots and
// variables, small numbers): a word at a time, inline, without a call.
#ifndef KIVRA_HOST_SAME_TEXT_H_
#define KIVRA_HOST_SAME_TEXT_H_

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kivra {

// a == b.
inline bool same_text(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto equal_at = [&](size_t at, auto word) {
    decltype(word) x, y;
    std::memcpy(&x, p + at, sizeof x);
    std::memcpy(&y, q + at, sizeof y);
    return x == y;
  };
  if (n >= 8) {
    if (n > 64) return std::memcmp(p, q, n) == 0;
    for (size_t i = 0; i + 8 < n; i += 8)
      if (!equal_at(i, uint64_t{})) return false;
    return equal_at(n - 8, uint64_t{});
  }
  if (n >= 4) return equal_at(0, uint32_t{}) && equal_at(n - 4, uint32_t{});
  // One to three bytes: the first, the middle and the last are all of them.
  return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// Copies s[0, n) to d, n <= 32: two moves of the largest power of two not
// above n, one from the front and one ending at the end, overlapping where n
// is no power of two. Nothing beyond s[n - 1] is read or d[n - 1] written.
[[gnu::always_inline]] inline void copy_short_text(char* d, const char* s, size_t n) {
  if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

}  // namespace kivra

#endif  // KIVRA_HOST_SAME_TEXT_H_
