/*
 * Explains in words what is wrong with a line pattern, without matching anything. The pattern is
 * cut into elements, and each is judged by its own text and, for one that runs until a stop, by
 * the element after it. Captures go through one parser of their bracketed types, both when judged
 * themselves and when they are the stop of the element before. Nothing is kept between calls: the
 * pieces are views into the caller's pattern, and only the results own their text.
 */
#include "pattern/pattern_check.h"

#include <array>

#include "host/text_list.h"
#include "pattern/compiled_pattern.h"

namespace kivra {
namespace {

constexpr std::array<std::string_view, 9> kKeywords = {"MS",  "N",   "T",     "ALN", "ET",
                                                       "ETN", "ANY", "COLON", "EOL"};

// A final newline adds no element, but an empty line between two others does: "A\n" gives one
// element, "A\n\nB" three with an empty middle one.
std::vector<std::string_view> split(std::string_view pattern) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t nl = pattern.find('\n', pos);
    size_t end = nl == std::string_view::npos ? pattern.size() : nl;
    out.push_back(pattern.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// A capture's main type ("N", "T", ...) or the reason it has none.
struct CaptureTypes {
  std::string main;
  std::string error;
};

// Callers test `error` before `main`: the early return for an unknown type can leave `main` set,
// as for #X[N,Q].
CaptureTypes capture_types(std::string_view e) {
  CaptureTypes r;
  size_t open = e.find('[');
  if (open == std::string_view::npos) {
    r.error = "a capture needs its types in square brackets, as #NAME[N]";
    return r;
  }
  size_t close = e.find(']', open + 1);
  std::string_view types = e.substr(
      open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  // MS is accepted but not counted, so #X[MS,N] gives main N, while #X[MS] has none and #X[N,T]
  // has two. Types are compared exactly: a blank after a comma, or nothing between the brackets,
  // makes an unknown type.
  int mains = 0;
  size_t pos = 0;
  for (;;) {
    size_t comma = types.find(',', pos);
    std::string_view t =
        types.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (t == "N" || t == "T" || t == "ALN" || t == "ET" || t == "ETN") {
      ++mains;
      r.main.assign(t);
    } else if (t != "MS") {
      r.error = "unknown capture type \"" + std::string(t) +
                "\" (the types are N, T, ALN, ET, ETN and MS, separated by commas)";
      return r;
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  if (mains == 0) r.error = "a capture needs one main type: N, T, ALN, ET or ETN";
  if (mains > 1) r.error = "a capture takes exactly one main type of N, T, ALN, ET and ETN";
  if (!r.error.empty()) r.main.clear();
  return r;
}

// Why an ET or ETN (`what`) followed by `next` can never stop; empty when it can.
std::string stop_problem(std::string_view what, bool etn, const std::string_view* next) {
  std::string w(what);
  if (next == nullptr) {
    return w + " as the last element never matches: it stops only at the element after it";
  }
  std::string_view e = *next;
  if (e.size() > kStopElementLimit) {
    return "the element after " + w + " is longer than 255 characters";
  }
  // Only ETN is refused before N; ET may stop at a number.
  if (e == "N" && etn) {
    return w + " takes digits, so it cannot be followed by N";
  }
  if (!e.empty() && e[0] == '#') {
    CaptureTypes t = capture_types(e);
    if (!t.error.empty()) return {};  // reported on that element
    if (t.main == "ET" || t.main == "ETN") return w + " cannot be followed by an ET or ETN capture";
    if (t.main == "T" || t.main == "ALN") return w + " cannot be followed by a T or ALN capture";
    if (t.main == "N" && etn)
      return w + " takes digits, so it cannot be followed by a number capture";
  }
  return {};
}

// Gives the first problem found, so an element has at most one. A bad stop is reported on the
// element that needs it: "ET\n#A[T]" gives a problem at index 0, not 1.
std::string element_problem(const std::vector<std::string_view>& elements, size_t i) {
  std::string_view e = elements[i];
  const std::string_view* next = i + 1 < elements.size() ? &elements[i + 1] : nullptr;
  if (e.size() >= kElementLimit) {
    return "an element of " + std::to_string(e.size()) +
           " characters; an element holds at most 1022";
  }
  // Tested before the keywords, so "ET" in quotes is plain text and needs no element after it.
  if (!e.empty() && e[0] == '"') {
    if (e.back() != '"') return "a quoted text needs its closing double quote at the end";
    return {};
  }
  if (e == "ET" || e == "ETN") return stop_problem(e, e == "ETN", next);
  if (!e.empty() && e[0] == '#') {
    CaptureTypes t = capture_types(e);
    if (!t.error.empty()) return t.error;
    if (t.main == "ET" || t.main == "ETN") {
      return stop_problem("a capture of type " + t.main, t.main == "ETN", next);
    }
    return {};
  }
  std::string_view bare = trim_view(e);
  // An exact keyword is unchanged by trimming and passes; only one with blanks around it goes on
  // to the list.
  if (bare != e) {
    for (std::string_view k : kKeywords) {
      if (bare == k) {
        return "\"" + std::string(e) + "\" is the literal text with its blanks, not the keyword " +
               std::string(k) + "; remove the blanks";
      }
    }
  }
  return {};
}

}  // namespace

std::vector<PatternProblem> pattern_problems(std::string_view pattern) {
  std::vector<std::string_view> elements = split(pattern);
  std::vector<PatternProblem> out;
  for (size_t i = 0; i < elements.size(); ++i) {
    std::string message = element_problem(elements, i);
    if (!message.empty()) out.push_back({i, std::string(elements[i]), std::move(message)});
  }
  return out;
}

// Malformed types do not matter here: #A[Q] still gives "#A". A capture without '[' gives no name,
// and repeated names are kept.
std::vector<std::string> pattern_capture_names(std::string_view pattern) {
  std::vector<std::string> out;
  for (std::string_view e : split(pattern)) {
    if (e.empty() || e[0] != '#') continue;
    size_t open = e.find('[');
    if (open != std::string_view::npos) out.emplace_back(e.substr(0, open));
  }
  return out;
}

}  // namespace kivra
