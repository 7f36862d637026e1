// A text of any bytes held in 16 bytes: up to 15 bytes in place, longer ones
// on the heap. The slots of a working copy are a million at a large load and
// their names and texts are mostly short, so half the size of a std::string
// is that much less memory touched. A text may take its room from an arena
// (the working copy's): such room is given back through the arena, or goes
// with it. Internal to the object-file library.
#ifndef KIVRA_HOST_COMPACT_TEXT_H_
#define KIVRA_HOST_COMPACT_TEXT_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "host/object_file_arena.h"

namespace kivra::objfile {

class CompactText {
 public:
  static constexpr size_t kInPlace = 15;
  // The longest text (the heap form keeps its sizes in 30 bits; SQLite
  // stores no text that long anyway).
  static constexpr size_t kMaxSize = 0x3FFFFFFF;

  CompactText() noexcept { set_in_place_size(0); }
  CompactText(std::string_view s) : CompactText() { assign(s); }           // NOLINT: implicit
  CompactText(const char* s) : CompactText(std::string_view(s)) {}         // NOLINT: implicit
  CompactText(const std::string& s) : CompactText(std::string_view(s)) {}  // NOLINT: implicit
  CompactText(const CompactText& other) : CompactText() { assign(other.view()); }
  CompactText(CompactText&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_in_place_size(0);
  }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.set_in_place_size(0);
    }
    return *this;
  }
  ~CompactText() { release(); }

  size_t size() const { return on_heap() ? heap_size() : kInPlace - tag(); }
  bool empty() const { return size() == 0; }
  // The bytes; at least 16 of them may be read from here (the text's room
  // is never smaller), which lets copies of short texts take one block.
  const char* data() const { return on_heap() ? heap_data() : raw_; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit

  void clear() {
    if (on_heap()) {
      set_heap_size(0);
    } else {
      set_in_place_size(0);
    }
  }
  // Room that has to grow comes from `arena` when one is given, else from
  // the heap.
  void assign(std::string_view s, Arena* arena = nullptr);
  void append(std::string_view s, Arena* arena = nullptr);
  void push_back(char c, Arena* arena = nullptr) { append(std::string_view(&c, 1), arena); }
  // Empties the text and gives its room back, to `arena` when it came from
  // there. Room from an arena is otherwise the arena's until it goes.
  void release_to(Arena* arena) {
    if (in_arena()) {
      if (arena != nullptr) arena->release(heap_data(), heap_room());
    } else {
      release();
    }
    set_in_place_size(0);
  }

  friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CompactText& a, const CompactText& b) {
    return a.view() == b.view();
  }

 private:
  // In place: the bytes, then in the last byte 15 minus the size (0 when
  // full, so a full text ends in a NUL). On the heap: the pointer, the size,
  // and the room with the top bit set, which puts 0x80 or more in the last
  // byte; the next bit tells room taken from an arena.
  static constexpr uint32_t kHeapFlag = 0x80000000u;
  static constexpr uint32_t kArenaFlag = 0x40000000u;
  unsigned char tag() const { return static_cast<unsigned char>(raw_[15]); }
  bool on_heap() const { return tag() >= 0x80; }
  bool in_arena() const { return (tag() & 0xC0) == 0xC0; }
  void set_in_place_size(size_t n) { raw_[15] = static_cast<char>(kInPlace - n); }
  char* heap_data() const {
    char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  uint32_t heap_size() const {
    uint32_t n;
    std::memcpy(&n, raw_ + 8, sizeof n);
    return n;
  }
  void set_heap_size(size_t n) {
    const uint32_t v = static_cast<uint32_t>(n);
    std::memcpy(raw_ + 8, &v, sizeof v);
  }
  uint32_t heap_room() const {
    uint32_t v;
    std::memcpy(&v, raw_ + 12, sizeof v);
    return v & ~(kHeapFlag | kArenaFlag);
  }
  char* mutable_data() { return on_heap() ? heap_data() : raw_; }
  size_t room() const { return on_heap() ? heap_room() : kInPlace; }
  // Room for `n` bytes, keeping the first `keep` ones; the old room goes
  // back to `arena` when it came from there.
  void reserve(size_t n, size_t keep, Arena* arena);
  // Frees heap room; room from an arena stays with the arena.
  void release() {
    if (on_heap() && !in_arena()) ::operator delete(heap_data());
  }
  char raw_[16];
};

namespace compact_text {
// Copies n bytes that may overlap, n at most 16, without a call: both ends are
// read before anything is written.
inline void move_short(char* to, const char* from, size_t n) {
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = from[0], m = from[n / 2], b = from[n - 1];
    to[0] = a;
    to[n / 2] = m;
    to[n - 1] = b;
  }
}
inline void move_bytes(char* to, const char* from, size_t n) {
  if (n <= 16) {
    move_short(to, from, n);
  } else {
    std::memmove(to, from, n);
  }
}
}  // namespace compact_text

inline void CompactText::assign(std::string_view s, Arena* arena) {
  if (s.size() > room()) reserve(s.size(), 0, arena);  // `s` cannot be in the room it outgrows
  char* p = mutable_data();
  compact_text::move_bytes(p, s.data(), s.size());
  if (on_heap()) {
    set_heap_size(s.size());
  } else {
    set_in_place_size(s.size());
  }
}

inline void CompactText::append(std::string_view s, Arena* arena) {
  const size_t n = size();
  if (s.size() > kMaxSize - n) throw std::bad_alloc();
  if (n + s.size() > room()) {
    // `s` may be this text's own bytes: they are copied before the old room goes.
    CompactText grown;
    grown.reserve(std::min(kMaxSize, std::max(n + s.size(), 2 * room())), 0, arena);
    std::memcpy(grown.heap_data(), data(), n);
    std::memcpy(grown.heap_data() + n, s.data(), s.size());
    grown.set_heap_size(n + s.size());
    release_to(arena);
    std::memcpy(raw_, grown.raw_, sizeof raw_);
    grown.set_in_place_size(0);
    return;
  }
  compact_text::move_bytes(mutable_data() + n, s.data(), s.size());
  if (on_heap()) {
    set_heap_size(n + s.size());
  } else {
    set_in_place_size(n + s.size());
  }
}

inline void CompactText::reserve(size_t n, size_t keep, Arena* arena) {
  if (n > kMaxSize) throw std::bad_alloc();
  if (n < 16) n = 16;
  const bool from_arena = arena != nullptr;
  char* p = static_cast<char*>(from_arena ? arena->allocate(n) : ::operator new(n));
  if (keep) std::memcpy(p, data(), keep);
  release_to(arena);
  std::memcpy(raw_, &p, sizeof p);
  set_heap_size(keep);
  const uint32_t v = static_cast<uint32_t>(n) | kHeapFlag | (from_arena ? kArenaFlag : 0);
  std::memcpy(raw_ + 12, &v, sizeof v);
}

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_COMPACT_TEXT_H_
