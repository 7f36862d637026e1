/*
 * Matches a line against a pattern whose elements are separated by newlines, and reports a result
 * code, the end position and the captured texts. run() cuts out the next element, match_element()
 * picks its rule, and the rule moves pos_ over what it accepts; an element once matched is not
 * tried again. ET and ETN, alone or in a capture, also read the following element to learn where
 * to stop, so its index is passed along. Inside the class 0 is a match, -2 no match, and -3 or -4
 * a refused pattern.
 */
#include "testing/reference_matcher.h"

#include "pattern/numbers.h"

namespace kivra::testing {
namespace {

class Reference {
 public:
  // The line is copied up to its first NUL, but the pattern is only viewed, so its text must
  // outlive the object.
  Reference(std::string_view pattern, std::string_view line) : pattern_(pattern) {
    size_t nul = line.find('\0');
    line_ = std::string(line.substr(0, nul));
  }

  ReferenceResult run() {
    ReferenceResult out;
    int matched = 0;
    size_t index = 0;
    out.result = 0;
    while (index < pattern_.size()) {
      std::string element = element_at(index);
      // Steps over the element and its newline. After the last element the index lies past the
      // end, which ends the loop; an empty pattern never enters it and gives 0.
      index += element.size() + 1;
      if (element.size() >= 1023) {
        out.result = -3;
        break;
      }
      int r = match_element(element, index);
      if (r == 0) {
        ++matched;
        continue;
      }
      // Refusals pass unchanged; a plain mismatch depends on what came before. For the elements
      // "A" (quoted) and COLON, the line AB gives -1, since one element had matched, and the line
      // B gives -2.
      out.result = r < -2 ? r : (matched > 0 ? -1 : -2);
      break;
    }
    out.line_pos = pos_;
    out.captures = captures_;
    return out;
  }

 private:
  std::string element_at(size_t index) const {
    size_t nl = pattern_.find('\n', index);
    return std::string(
        pattern_.substr(index, nl == std::string_view::npos ? std::string_view::npos : nl - index));
  }

  // Returns 0 past the end. The stored line holds no NUL, so 0 can only mean the end, and the
  // scanning loops need no bounds check of their own.
  unsigned char ch(size_t p) const {
    return p < line_.size() ? static_cast<unsigned char>(line_[p]) : 0;
  }
  // The range 9 to 13 includes the newline, so MS can consume a line break that a following EOL
  // would otherwise have matched.
  static bool space(unsigned char c) { return c == 32 || (c >= 9 && c <= 13); }
  static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool extended(unsigned char c) { return c >= 0x80 && c <= 0xA8; }
  static bool printable(unsigned char c) { return c >= 32 && c <= 254; }

  // `next` is the pattern index of the element after this one.
  int match_element(const std::string& e, size_t next) {
    if (e == "MS") {
      while (space(ch(pos_))) ++pos_;
      return 0;
    }
    if (e == "N") return number();
    if (e == "T") return text(false);
    if (e == "ALN") return text(true);
    if (e == "ET") return et(false, next);
    if (e == "ETN") return et(true, next);
    if (e == "ANY") {
      pos_ = line_.size();
      return 0;
    }
    if (!e.empty() && e[0] == '"') {
      if (e.back() != '"') return -3;
      return compare(quoted(e), true) ? 0 : -2;
    }
    if (!e.empty() && e[0] == '#') return capture(e, next);
    if (e == "COLON") {
      if (ch(pos_) != ':') return -2;
      ++pos_;
      return 0;
    }
    if (e == "EOL") {
      if (ch(pos_) == '\n') {
        ++pos_;
        return 0;
      }
      return pos_ == line_.size() ? 0 : -2;
    }
    return compare(e, false) ? 0 : -2;
  }

  static std::string quoted(const std::string& e) {
    std::string t;
    for (size_t i = 1; i < e.size() && e[i] != '"'; ++i) t += e[i];
    return t;
  }

  bool literal_at(size_t p, const std::string& lit, bool is_quoted) const {
    // An empty quoted literal matches anywhere; an empty unquoted element, as from two newlines in
    // a row, matches only at the end of the line.
    if (lit.empty()) return is_quoted || p == line_.size();
    for (size_t k = 0; k < lit.size(); ++k)
      if (p + k >= line_.size() || line_[p + k] != lit[k]) return false;
    return true;
  }

  bool compare(const std::string& lit, bool is_quoted) {
    if (!literal_at(pos_, lit, is_quoted)) return false;
    pos_ += lit.size();
    return true;
  }

  int text(bool alnum) {
    // The first character must be a letter or extended even for ALN: A1 is taken whole, 1A is
    // refused.
    if (!letter(ch(pos_)) && !extended(ch(pos_))) return -2;
    ++pos_;
    while (letter(ch(pos_)) || extended(ch(pos_)) || (alnum && digit(ch(pos_)))) ++pos_;
    return 0;
  }

  // Adds characters to cand until is_number_text refuses it, then steps back to the last accepted
  // length. A sign, a point or an exponent letter is no number by itself, so the characters after
  // it are taken before the test; ahead counts them. For 5Exy, cand becomes 5Exy with pos_ 4 and
  // ahead 2; once refused, pos_ returns to 1 and only the 5 is matched.
  int number() {
    size_t start = pos_;
    std::string cand;
    int ahead = 0;
    double value = 0;
    for (;;) {
      ahead = 0;
      if (ch(pos_) != 0) cand += static_cast<char>(ch(pos_));
      ++pos_;
      if (pos_ > line_.size()) break;
      auto take = [&] {
        if (pos_ < line_.size()) {
          cand += line_[pos_];
          ++pos_;
          ++ahead;
        }
      };
      if (cand == "-") {
        take();
        if (cand == "-.") take();
      } else if (cand == ".")
        take();
      else if (cand.back() == 'E' || cand.back() == 'e') {
        take();
        take();
      } else if (cand.back() == '-' || cand.back() == '+')
        take();
      if (is_number_text(cand, value) != 0) break;
    }
    // The 1 undoes the step made at the top of the last round, which happens at the end of the
    // line too. If nothing was accepted, this lands on start.
    pos_ -= 1 + ahead;
    return pos_ == start ? -2 : 0;
  }

  struct Types {
    int error = 0;
    std::string main;
    bool optional = false;
  };

  // Reads the bracketed list: [N,MS] gives main N and optional true. Exactly one kind besides MS
  // is needed, though it may be repeated; two different kinds, an unknown or empty name, or MS
  // alone give -4.
  static Types capture_types(const std::string& e) {
    Types t;
    size_t open = e.find('[');
    if (open == std::string::npos) {
      t.error = -4;
      return t;
    }
    size_t close = e.find(']', open);
    std::string list =
        e.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    std::vector<std::string> names(1);
    for (char c : list) {
      if (c == ',')
        names.emplace_back();
      else
        names.back() += c;
    }
    for (const std::string& n : names) {
      if (n == "MS") {
        t.optional = true;
        continue;
      }
      if (n != "N" && n != "T" && n != "ALN" && n != "ET" && n != "ETN") {
        t.error = -4;
        return t;
      }
      if (!t.main.empty() && t.main != n) {
        t.error = -4;
        return t;
      }
      t.main = n;
    }
    if (t.main.empty()) t.error = -4;
    return t;
  }

  int capture(const std::string& e, size_t next) {
    Types t = capture_types(e);
    if (t.error != 0) return t.error;
    std::string name = e.substr(0, e.find('['));
    size_t start = pos_;
    int r = t.main == "N"     ? number()
            : t.main == "T"   ? text(false)
            : t.main == "ALN" ? text(true)
                              : et(t.main == "ETN", next);
    if (r < -2) return r;
    if (r == 0) {
      captures_.emplace_back(name, line_.substr(start, pos_ - start));
      return 0;
    }
    // With MS in the list a missing value still counts as a match: spaces are skipped and an empty
    // text is recorded under the name.
    if (!t.optional) return -2;
    while (space(ch(pos_))) ++pos_;
    captures_.emplace_back(name, "");
    return 0;
  }

  int et(bool etn, size_t next) {
    // Free text has no end of its own, so as the last element it cannot match.
    if (next >= pattern_.size()) return -2;
    std::string stop = element_at(next);
    if (stop.size() > 255) return -3;
    // ET excludes digits and thus halts before a number without looking for one; ETN accepts them,
    // so a number cannot mark its end and that pairing is refused below.
    auto in_class = [&](unsigned char c) { return printable(c) && (etn || !digit(c)); };
    size_t start = pos_;
    if (stop == "MS") {
      while (in_class(ch(pos_)) && !space(ch(pos_))) ++pos_;
    } else if (stop == "N") {
      if (etn) return -3;
      while (in_class(ch(pos_))) ++pos_;
    } else if (stop == "ANY") {
      while (in_class(ch(pos_))) ++pos_;
    } else if (stop == "COLON") {
      while (in_class(ch(pos_)) && ch(pos_) != ':') ++pos_;
    } else if (stop == "EOL") {
      while (in_class(ch(pos_)) && ch(pos_) != '\n' && ch(pos_) != 0) ++pos_;
    } else if (!stop.empty() && stop[0] == '#') {
      Types t = capture_types(stop);
      if (t.error != 0) return -4;
      if (t.main == "ET" || t.main == "ETN") return -3;
      if ((t.main == "T" || t.main == "ALN") && !t.optional) return -3;
      if (t.main != "N" || etn) return -4;
      while (in_class(ch(pos_))) ++pos_;
    } else {
      bool is_quoted = !stop.empty() && stop[0] == '"';
      bool found_possible = !is_quoted || stop.back() == '"';
      std::string lit = is_quoted ? quoted(stop) : stop;
      for (;;) {
        // The class is tested before the literal, so the search fails at the first character
        // outside it, and pos_ stays there.
        if (!in_class(ch(pos_))) return -2;
        if (found_possible && literal_at(pos_, lit, is_quoted)) break;
        ++pos_;
      }
    }
    return pos_ > start ? 0 : -2;
  }

  std::string_view pattern_;
  std::string line_;
  size_t pos_ = 0;
  std::vector<std::pair<std::string, std::string>> captures_;
};

}  // namespace

ReferenceResult reference_match(std::string_view pattern, std::string_view line) {
  return Reference(pattern, line).run();
}

}  // namespace kivra::testing
