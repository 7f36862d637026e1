// The captures of one match attempt.
#ifndef KIVRA_PATTERN_CAPTURE_LIST_H_
#define KIVRA_PATTERN_CAPTURE_LIST_H_

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/lists.h"
#include "host/same_text.h"

namespace kivra {

// A captured text (or its name). Captures are mostly numbers and short names:
// those are copied in place by a few fixed-size moves, where a std::string's
// assign is a call of its general replace; longer ones go to a string.
class CaptureText {
 public:
  static constexpr size_t kInPlace = 32;
  // Inline: a call costs about what the copy of a short text does.
  [[gnu::always_inline]] void assign(std::string_view text) {
    size_ = text.size();
    if (size_ <= kInPlace) {
      copy_short_text(in_place_, text.data(), size_);
    } else {
      long_.assign(text);
    }
  }
  std::string_view view() const {
    return size_ <= kInPlace ? std::string_view(in_place_, size_) : std::string_view(long_);
  }

 private:
  static_assert(kInPlace <= 32, "copy_short_text copies up to 32 bytes");
  char in_place_[kInPlace]{};
  size_t size_ = 0;
  std::string long_;
};

// Captures of the last match attempt, in pattern order: the name as written
// (leading '#' included), its NameValueList::hash_of, the captured text and
// where it begins in the line (from 0).
// Taking pairs from the front consumes them. Storage is reused from match to
// match.
class CaptureList {
 public:
  void clear() {
    size_ = 0;
    front_ = 0;
  }
  void add(std::string_view name, std::string_view value) {
    add(name, NameValueList::hash_of(name), value);
  }
  // The same, with the name's hash computed beforehand and the column of
  // the captured text.
  void add(std::string_view name, uint32_t hash, std::string_view value, size_t at = 0) {
    if (size_ == items_.size()) items_.emplace_back();
    Capture& c = items_[size_];
    c.name.assign(name);
    c.value.assign(value);
    c.hash = hash;
    c.at = at;
    ++size_;
  }
  // Takes the first pair as views, valid until the next add or clear, and the
  // name's hash; false when none is left.
  bool take_view(std::string_view& name, std::string_view& value, uint32_t& hash) {
    if (front_ >= size_) return false;
    const Capture& c = items_[front_];
    name = c.name.view();
    value = c.value.view();
    hash = c.hash;
    ++front_;
    return true;
  }
  // The same with the column where the value begins.
  bool take_view(std::string_view& name, std::string_view& value, uint32_t& hash, size_t& at) {
    if (front_ >= size_) return false;
    at = items_[front_].at;
    return take_view(name, value, hash);
  }
  // Moves the first pair out; false when none is left.
  bool take(std::string& name, std::string& value) {
    if (front_ >= size_) return false;
    name.assign(items_[front_].name.view());
    value.assign(items_[front_].value.view());
    ++front_;
    return true;
  }
  size_t size() const { return size_ - front_; }
  bool empty() const { return size() == 0; }
  // The i-th pair not yet taken (i < size()).
  std::string_view name(size_t i) const {
    assert(i < size());
    return items_[front_ + i].name.view();
  }
  std::string_view value(size_t i) const {
    assert(i < size());
    return items_[front_ + i].value.view();
  }
  // Storage the matcher reuses for a number element's growing candidate.
  std::string& scratch() { return scratch_; }

 private:
  struct Capture {
    CaptureText name, value;
    uint32_t hash = 0;
    size_t at = 0;
  };
  std::vector<Capture> items_;
  size_t size_ = 0;
  size_t front_ = 0;
  std::string scratch_;
};

// The capture names of a pattern (the variables a reset gives the reset value), each with
// its NameValueList::hash_of.
struct ResetNames {
  std::string pattern;
  std::vector<std::string> names;
  std::vector<uint32_t> hashes;
};
}  // namespace kivra

#endif  // KIVRA_PATTERN_CAPTURE_LIST_H_
