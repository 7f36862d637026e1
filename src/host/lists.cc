#include "host/lists.h"

#include <algorithm>

namespace kivra {

TextVector list_from_text_list(std::string_view text_list) {
  TextVector out;
  size_t start = 0;
  while (start < text_list.size()) {
    size_t nl = text_list.find('\n', start);
    if (nl == std::string_view::npos) {
      out.emplace_back(text_list.substr(start));
      break;
    }
    out.emplace_back(text_list.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

bool list_member(const TextVector& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

void NameValueList::place(Entry entry) {
  const size_t mask = index_.size() - 1;
  size_t i = entry.hash & mask;
  while (index_[i].position != kEmpty) i = (i + 1) & mask;
  index_[i] = entry;
}

void NameValueList::rebuild(size_t n) {
  size_t capacity = 16;
  while (capacity < 4 * n) capacity *= 2;
  index_.assign(capacity, Entry{});
  for (size_t p = 0; p < n; ++p) place(Entry{hashes_[p], static_cast<uint32_t>(p)});
}

void NameValueList::append(std::string_view name, uint32_t h, std::string_view value) {
  if (count_ == names_.size()) {
    names_.emplace_back();
    values_.emplace_back();
    hashes_.emplace_back();
  }
  // The spare texts at count_ are reused, buffers and all.
  // A list filled again in the same order finds its names there already.
  if (!same_text(names_[count_], name)) names_[count_].assign(name);
  values_[count_].assign(value);
  hashes_[count_] = h;
  ++count_;
  if (2 * count_ > index_.size()) {
    rebuild(count_);
  } else {
    place(Entry{h, static_cast<uint32_t>(count_ - 1)});
  }
}

void NameValueList::erase(std::string_view name) {
  const uint32_t p = find(name, hash_of(name));
  if (p == kEmpty) return;
  // The erased texts move to the spare end; the later pairs move up.
  const auto first = static_cast<std::ptrdiff_t>(p);
  const auto last = static_cast<std::ptrdiff_t>(count_);
  std::rotate(names_.begin() + first, names_.begin() + first + 1, names_.begin() + last);
  std::rotate(values_.begin() + first, values_.begin() + first + 1, values_.begin() + last);
  std::rotate(hashes_.begin() + first, hashes_.begin() + first + 1, hashes_.begin() + last);
  --count_;
  rebuild(count_);
}

void NameValueList::clear() {
  count_ = 0;
  // The index is at most eight times longer than the list it held (it is
  // rebuilt to four times the length at every growth and erase), so
  // emptying it costs no more than filling it did.
  std::fill(index_.begin(), index_.end(), Entry{});
}

}  // namespace kivra
