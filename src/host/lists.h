// Lists of texts and name/value lists, as the loader's host list library
// offers them. Indexes count from 0.
#ifndef KIVRA_HOST_LISTS_H_
#define KIVRA_HOST_LISTS_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/same_text.h"

namespace kivra {

using TextVector = std::vector<std::string>;

// Builds a list of the items of a text list.
TextVector list_from_text_list(std::string_view text_list);
// True when an entry equals `text`.
bool list_member(const TextVector& list, std::string_view text);

// Two lists kept in step: value i belongs to name i. Lookups by name are
// hashed; order is the order of first insertion. clear() keeps the storage
// (the texts' buffers and the index), so a list emptied and filled again
// with names of the same kind allocates nothing.
class NameValueList {
 public:
  // The value paired with `name`, or nullptr.
  const std::string* get(std::string_view name) const { return get(name, hash_of(name)); }
  // The same, with the name's hash_of() computed beforehand.
  const std::string* get(std::string_view name, uint32_t hash) const {
    uint32_t p = find(name, hash);
    return p == kEmpty ? nullptr : &values_[p];
  }
  // Adds the pair, or replaces the value of an existing name.
  void set(std::string_view name, std::string_view value) { set(name, hash_of(name), value); }
  // The same, with the name's hash_of() computed beforehand. Inline: most
  // sets replace the value of a name already there.
  void set(std::string_view name, uint32_t hash, std::string_view value) {
    if (uint32_t p = find(name, hash); p != kEmpty) {
      values_[p].assign(value);
      return;
    }
    append(name, hash, value);
  }
  // Variable names are short: a few loads of eight or four bytes, mixed by
  // multiplication, cost a few instructions where the library's string
  // hash costs dozens.
  static uint32_t hash_of(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = 0x9E3779B97F4A7C15u ^ n;
    uint64_t w = 0;
    if (n >= 8) {
      for (; n > 8; p += 8, n -= 8) h = mix(h ^ load64(p));
      w = load64(p + n - 8);  // the last eight bytes, overlapping the chunk before
    } else if (n >= 4) {
      w = uint64_t{load32(p)} | uint64_t{load32(p + n - 4)} << 32;
    } else if (n > 0) {
      w = uint64_t{static_cast<unsigned char>(p[0])} |
          uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
          uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
    h = mix(h ^ w);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  std::string* get_mutable(std::string_view name) { return get_mutable(name, hash_of(name)); }
  std::string* get_mutable(std::string_view name, uint32_t hash) {
    uint32_t p = find(name, hash);
    return p == kEmpty ? nullptr : &values_[p];
  }
  // Removes the pair; absent is no error.
  void erase(std::string_view name);
  void clear();
  size_t size() const { return count_; }
  const std::string& name_at(size_t i) const { return names_[i]; }
  const std::string& value_at(size_t i) const { return values_[i]; }

 private:
  static uint64_t mix(uint64_t h) {
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 29);
  }
  static uint64_t load64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static uint32_t load32(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Entry {
    uint32_t hash = 0;
    uint32_t position = kEmpty;
  };
  // The position of `name`, or kEmpty. Inline: a look-up is a probe or two,
  // cheaper than the call.
  uint32_t find(std::string_view name, uint32_t h) const {
    if (index_.empty()) return kEmpty;
    const size_t mask = index_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Entry& e = index_[i];
      if (e.position == kEmpty) return kEmpty;
      if (e.hash == h && same_text(names_[e.position], name)) return e.position;
    }
  }
  void place(Entry entry);
  // Adds a pair whose name is not in the list.
  void append(std::string_view name, uint32_t hash, std::string_view value);
  // Makes the index a power of two of at least four times `n` entries and
  // fills it from the first `n` positions.
  void rebuild(size_t n);

  // Positions count_ and beyond are spare texts kept for their buffers.
  std::vector<std::string> names_;
  std::vector<std::string> values_;
  std::vector<uint32_t> hashes_;  // the hash of names_[i]
  size_t count_ = 0;
  std::vector<Entry> index_;  // open addressing, at most half full
};

}  // namespace kivra

#endif  // KIVRA_HOST_LISTS_H_
