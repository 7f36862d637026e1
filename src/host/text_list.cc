/*
 * Splits newline-separated lists and trims, converts and compares texts, with no state kept
 * between calls. Taking an item shortens the caller's list, so repeated calls walk it to its end;
 * counting and searching step through a view and leave the list as it was.
 */
#include "host/text_list.h"

#include <climits>

namespace kivra {

int take_first_item(std::string& list, std::string& item) {
  // A list of newlines only holds no item.
  if (list.find_first_not_of('\n') == std::string::npos) {
    list.clear();
    item.clear();
    return kTextListEmpty;
  }
  size_t nl = list.find('\n');
  if (nl == std::string::npos) {
    // The swap spares a copy but leaves the old item in the list, hence the clear.
    item.swap(list);
    list.clear();
  } else {
    item.assign(list, 0, nl);
    // Only one newline goes, so "\nA" gives an empty item first, then "A".
    list.erase(0, nl + 1);
  }
  return 0;
}

int count_items(std::string_view list) {
  if (list.find_first_not_of('\n') == std::string_view::npos) return 0;
  int n = 0;
  size_t start = 0;
  // Empty items between newlines count: "a\n\nb" gives 3, "a\n" gives 1.
  while (start < list.size()) {
    size_t nl = list.find('\n', start);
    ++n;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return n;
}

std::string_view trim_ends(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_trim_char(text[b])) ++b;
  while (e > b && is_trim_char(text[e - 1])) --e;
  return text.substr(b, e - b);
}

void trim_text(std::string& text) {
  std::string_view v = trim_view(text);
  if (v.size() == text.size()) return;
  // Taken before the erase, which shifts the characters under the view; afterwards only its size
  // is still used.
  size_t off = static_cast<size_t>(v.data() - text.data());
  text.erase(0, off);
  text.resize(v.size());
}

bool text_list_has(std::string_view list, std::string_view name) {
  list = list.substr(0, kTextListLimit);
  size_t start = 0;
  while (start < list.size()) {
    size_t nl = list.find('\n', start);
    std::string_view item = list.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (item == name) return true;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return false;
}

int text_to_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 keeps the next multiplication in range and still lets "-2147483648"
    // reach INT_MIN.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Bytes outside A to Z must match exactly, whatever the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace kivra
