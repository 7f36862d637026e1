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

const std::string* NameValueList::get(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &values_[it->second];
}

std::string* NameValueList::get_mutable(std::string_view name) {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &values_[it->second];
}

void NameValueList::set(std::string_view name, std::string_view value) {
  auto it = index_.find(name);
  if (it != index_.end()) {
    values_[it->second].assign(value);
    return;
  }
  index_.emplace(std::string(name), names_.size());
  names_.emplace_back(name);
  values_.emplace_back(value);
}

void NameValueList::erase(std::string_view name) {
  auto it = index_.find(name);
  if (it == index_.end()) return;
  size_t pos = it->second;
  index_.erase(it);
  names_.erase(names_.begin() + static_cast<long>(pos));
  values_.erase(values_.begin() + static_cast<long>(pos));
  for (auto& [_, i] : index_)
    if (i > pos) --i;
}

void NameValueList::clear() {
  names_.clear();
  values_.clear();
  index_.clear();
}

}  // namespace kivra
