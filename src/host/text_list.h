// Text lists: items separated by newline characters in one text.
#ifndef KIVRA_HOST_TEXT_LIST_H_
#define KIVRA_HOST_TEXT_LIST_H_

#include <string>
#include <string_view>

namespace kivra {

inline constexpr int kTextListEmpty = 112;

// Moves the first item of `list` (the text up to the first newline, or the
// whole text) into `item`. Returns 0, or kTextListEmpty when `list` held no
// item (it was empty, or held only newlines; it is then emptied).
int take_first_item(std::string& list, std::string& item);

// Number of items: a final item without a newline counts, an empty text has none.
int count_items(std::string_view list);

// The characters trimming cuts off either end: blanks, tabs and line ends.
inline bool is_trim_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Removes surrounding blanks, tabs and line ends in place.
void trim_text(std::string& text);
std::string_view trim_ends(std::string_view text);  // trim_view past its fast path
// `text` without surrounding blanks, tabs and line ends, as a view of it.
// Inline: most texts have none.
inline std::string_view trim_view(std::string_view text) {
  if (text.empty() || (!is_trim_char(text.front()) && !is_trim_char(text.back()))) return text;
  return trim_ends(text);
}

// True when one item of the list equals `name` exactly. Only the first
// kTextListLimit characters of the list are looked at.
inline constexpr size_t kTextListLimit = 1023;
bool text_list_has(std::string_view list, std::string_view name);

// Standard text-to-integer conversion: leading white space, optional sign,
// digits up to the first non-digit; 0 when there are none. Saturates at the
// limits of int instead of overflowing.
int text_to_int(std::string_view text);

// True when `a` and `b` are equal but for the letter case of A to Z.
bool equals_ignoring_case(std::string_view a, std::string_view b);

}  // namespace kivra

#endif  // KIVRA_HOST_TEXT_LIST_H_
