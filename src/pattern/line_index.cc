// Building and querying the line index: one pass over the report in large
// reads, each line filed under its first kKeyBytes characters after the
// blanks (the blanks MS skips: bytes 9 to 13 and 32).
#include "pattern/line_index.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivra {
namespace {

// Reads of a size that stays in the cache between the read and the pass over it.
constexpr size_t kChunk = size_t{1} << 18;
constexpr int64_t kMaxSize = int64_t{1} << 32;

bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Bit i set when p[i] is a newline, for i below 64.
uint64_t newline_mask(const char* p) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  auto mask16 = [&](size_t at) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, nl))));
  };
  return mask16(0) | mask16(16) << 16 | mask16(32) << 32 | mask16(48) << 48;
#else
  uint64_t mask = 0;
  for (size_t i = 0; i < 64; ++i) mask |= static_cast<uint64_t>(p[i] == '\n') << i;
  return mask;
#endif
}

// The first position of `list` at or after `from` whose value is `pos` or
// more, found from `hint` (the answer of the previous query on the list):
// scans go forward, so the answer is mostly at the hint or just after it.
size_t seek_in(const std::vector<uint32_t>& list, size_t hint, uint32_t pos) {
  const size_t n = list.size();
  if (hint > n) hint = n;
  if (hint > 0 && list[hint - 1] >= pos) {
    return static_cast<size_t>(
        std::lower_bound(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(hint), pos) -
        list.begin());
  }
  // Gallop forward from the hint, then search the last stretch.
  size_t lo = hint, step = 1;
  while (lo + step < n && list[lo + step] < pos) {
    lo += step;
    step *= 2;
  }
  const size_t hi = std::min(n, lo + step + 1);
  return static_cast<size_t>(std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(lo),
                                              list.begin() + static_cast<std::ptrdiff_t>(hi), pos) -
                             list.begin());
}

}  // namespace

std::vector<uint32_t>* LineIndex::list_of(uint32_t key, bool add) {
  if (bucket_count_ == 0 && !add) return nullptr;
  if (add && 2 * (lists_.size() + 1) > bucket_count_) grow();
  const size_t mask = bucket_count_ - 1;
  for (size_t i = (key * 2654435761u) & mask;; i = (i + 1) & mask) {
    Bucket& b = buckets_[i];
    if (b.list == 0) {
      if (!add) return nullptr;
      lists_.emplace_back();
      hints_.push_back(0);
      b.key = key;
      b.list = static_cast<uint32_t>(lists_.size());
      return &lists_.back();
    }
    if (b.key == key) return &lists_[b.list - 1];
  }
}

const std::vector<uint32_t>* LineIndex::find_list(uint32_t key, size_t*& hint) const {
  if (bucket_count_ == 0) return nullptr;
  const size_t mask = bucket_count_ - 1;
  for (size_t i = (key * 2654435761u) & mask;; i = (i + 1) & mask) {
    const Bucket& b = buckets_[i];
    if (b.list == 0) return nullptr;
    if (b.key == key) {
      hint = &hints_[b.list - 1];
      return &lists_[b.list - 1];
    }
  }
}

void LineIndex::grow() {
  std::vector<Bucket> old;
  old.swap(buckets_);
  bucket_count_ = bucket_count_ == 0 ? 64 : bucket_count_ * 2;
  buckets_.assign(bucket_count_, Bucket{});
  const size_t mask = bucket_count_ - 1;
  for (const Bucket& b : old) {
    if (b.list == 0) continue;
    size_t i = (b.key * 2654435761u) & mask;
    while (buckets_[i].list != 0) i = (i + 1) & mask;
    buckets_[i] = b;
  }
}

void LineIndex::add_line(uint32_t start, const char* p, size_t n) {
  last_line_ = start;
  if (n >= kLongLine) {
    long_lines_.push_back(start);
    return;
  }
  size_t i = 0;
  while (i < n && is_blank(static_cast<unsigned char>(p[i]))) ++i;
  if (n - i >= kKeyBytes) list_of(key_of(p + i), true)->push_back(start);
}

// Notes the carriage returns of the newly read bytes [from, to) of `buf`
// that no newline follows; `pending` carries one at the end of a read.
void LineIndex::check_returns(const char* from, const char* to) {
  if (pending_return_ && from < to) {
    lone_return_ |= *from != '\n';
    pending_return_ = false;
  }
  for (const char* q = from;
       (q = static_cast<const char*>(std::memchr(q, '\r', static_cast<size_t>(to - q)))) != nullptr;
       ++q) {
    if (q + 1 < to) {
      lone_return_ |= q[1] != '\n';
    } else {
      pending_return_ = true;
    }
  }
}

// Indexes the complete lines of buf[0, used), whose first byte is at the
// file offset `base`, and keeps the incomplete last line at the front of
// the buffer (all of it at the end of the file).
void LineIndex::index_chunk(std::vector<char>& buf, size_t& used, uint32_t& base, bool at_end) {
  const char* data = buf.data();
  size_t p = 0;  // the start of the current line
  auto line_end = [&](size_t end) {
    if (in_long_line_) {
      in_long_line_ = false;  // the rest of a line filed as long already
    } else {
      add_line(base + static_cast<uint32_t>(p), data + p, end - p);
    }
    p = end + 1;
  };
  // The newlines of 64 bytes at a time, as a bit mask: report lines are
  // short, and a call of memchr per line would cost more than the line.
  size_t i = 0;
  for (; i + 64 <= used; i += 64) {
    for (uint64_t mask = newline_mask(data + i); mask != 0; mask &= mask - 1)
      line_end(i + static_cast<size_t>(__builtin_ctzll(mask)));
  }
  for (; i < used; ++i) {
    if (data[i] == '\n') line_end(i);
  }
  const size_t tail = used - p;
  if (at_end) {
    if (tail > 0 && !in_long_line_) add_line(base + static_cast<uint32_t>(p), data + p, tail);
    used = 0;
    return;
  }
  if (tail >= kLongLine) {
    // A line longer than what is left of the buffer: filed now, and its
    // remaining bytes are passed over up to its newline.
    if (!in_long_line_) {
      last_line_ = base + static_cast<uint32_t>(p);
      long_lines_.push_back(base + static_cast<uint32_t>(p));
    }
    in_long_line_ = true;
    base += static_cast<uint32_t>(used);
    used = 0;
    return;
  }
  std::memmove(buf.data(), data + p, tail);
  base += static_cast<uint32_t>(p);
  used = tail;
}

bool LineIndex::build(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *this = LineIndex();
    return false;
  }
  const bool ok = build(fd);
  ::close(fd);
  return ok;
}

// Indexes the lines of [begin, end) of `fd` (to the end of the file when
// `end` is negative); `begin` starts a line. False on a read error or past
// the size limit. size_ is the offset read to.
bool LineIndex::index_range(int fd, int64_t begin, int64_t end) {
  std::vector<char> buf(kChunk);
  size_t used = 0;
  uint32_t base = static_cast<uint32_t>(begin);
  size_ = begin;
  for (;;) {
    size_t want = buf.size() - used;
    if (end >= 0)
      want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), end - size_));
    const ssize_t got = want == 0 ? 0 : ::pread(fd, buf.data() + used, want, size_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    const size_t n = static_cast<size_t>(got);
    size_ += got;
    if (size_ >= kMaxSize) return false;
    check_returns(buf.data() + used, buf.data() + used + n);
    used += n;
    index_chunk(buf, used, base, n == 0);
    if (n == 0) return true;
  }
}

namespace {

// Reports this large are indexed in parts on several threads at once, each
// part a few MB at least: the index of a report read by several searches is
// built while the first one waits for it. A report of 10 MB is built in as
// many parts as the largest; one of 1 MB starts no thread.
constexpr int64_t kPartsFrom = int64_t{4} << 20;
constexpr int64_t kMinPart = int64_t{2} << 20;

// Where the parts of the report `fd` of `size` bytes begin: offsets just
// after a newline, ascending, the first 0.
std::vector<int64_t> part_starts(int fd, int64_t size, unsigned max_parts) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto parts = std::max<int64_t>(
      1, std::min<int64_t>({max_parts, cores, size < kPartsFrom ? 1 : size / kMinPart}));
  std::vector<int64_t> starts{0};
  char chunk[4096];
  for (int64_t k = 1; k < parts; ++k) {
    int64_t at = std::max(size * k / parts, starts.back());
    for (;;) {
      const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return starts;  // the rest is one part
      const void* nl = std::memchr(chunk, '\n', static_cast<size_t>(got));
      if (nl != nullptr) {
        at += static_cast<const char*>(nl) - chunk + 1;
        break;
      }
      at += got;
    }
    if (at >= size) break;
    starts.push_back(at);
  }
  return starts;
}

}  // namespace

// Adds the lines of `part`, an index of the lines after those indexed here.
void LineIndex::append(const LineIndex& part) {
  for (const Bucket& b : part.buckets_) {
    if (b.list == 0) continue;
    const std::vector<uint32_t>& from = part.lists_[b.list - 1];
    std::vector<uint32_t>* to = list_of(b.key, true);
    to->insert(to->end(), from.begin(), from.end());
  }
  long_lines_.insert(long_lines_.end(), part.long_lines_.begin(), part.long_lines_.end());
  last_line_ = std::max(last_line_, part.last_line_);
  size_ = part.size_;
  lone_return_ = lone_return_ || part.lone_return_;
  pending_return_ = part.pending_return_;
}

bool LineIndex::build(int fd, unsigned max_parts) {
  *this = LineIndex();
  struct stat st {};
  const int64_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  const std::vector<int64_t> starts = part_starts(fd, size, max_parts);
  const size_t parts = starts.size();
  // Part k indexes [starts[k], starts[k + 1]); the last one reads to the end.
  std::vector<LineIndex> later(parts - 1);
  std::vector<char> later_ok(parts - 1, 0);
  std::vector<std::thread> threads;
  // A thread still running when this returns or throws would end the
  // process: every one started is joined on every way out.
  struct JoinAll {
    std::vector<std::thread>& threads;
    ~JoinAll() {
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
    }
  } join_all{threads};
  for (size_t k = 1; k < parts; ++k) {
    const int64_t end = k + 1 < parts ? starts[k + 1] : -1;
    auto work = [&, k, end] {
      try {
        later_ok[k - 1] = later[k - 1].index_range(fd, starts[k], end);
      } catch (const std::bad_alloc&) {
        later_ok[k - 1] = 0;  // no index then: every line is read
      }
    };
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      work();  // no thread to be had: this part here
    }
  }
  bool ok = index_range(fd, 0, parts > 1 ? starts[1] : -1);
  for (std::thread& t : threads) t.join();
  for (size_t k = 1; k < parts && ok; ++k) {
    ok = later_ok[k - 1] != 0;
    if (ok) append(later[k - 1]);
    later[k - 1] = LineIndex();
  }
  // The parts were built in the threads' own malloc arenas, which keep the
  // freed pages: given back here, so the load's peak memory holds one index.
  if (parts > 1) malloc_trim(0);
  if (!ok || lone_return_ || pending_return_) {
    *this = LineIndex();
    return false;
  }
  usable_ = true;
  return true;
}

int64_t LineIndex::next(std::string_view literal, int64_t pos) const {
  if (!usable_ || literal.size() < kKeyBytes || pos < 0) return pos;
  if (pos >= size_) return size_;
  const uint32_t at = static_cast<uint32_t>(pos);
  int64_t best = size_;
  size_t* hint = nullptr;
  if (const std::vector<uint32_t>* list = find_list(key_of(literal.data()), hint)) {
    *hint = seek_in(*list, *hint, at);
    if (*hint < list->size()) best = (*list)[*hint];
  }
  long_hint_ = seek_in(long_lines_, long_hint_, at);
  if (long_hint_ < long_lines_.size()) best = std::min<int64_t>(best, long_lines_[long_hint_]);
  return best;
}

}  // namespace kivra
