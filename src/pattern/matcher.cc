// The matcher: walks a parsed pattern over a line. Patterns are parsed once
// and kept in a pattern cache, keyed by their text; the
// few most recently used patterns are found again by a content compare
// without hashing, since a scan tests the same patterns against every line.
#include "pattern/matcher.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "pattern/compiled_pattern.h"
#include "pattern/explain.h"
#include "pattern/matcher_number.h"

namespace kivra {

// Beyond this many distinct patterns the cache starts afresh, so that a
// specification with endless distinct (expanded) patterns cannot grow memory.
inline constexpr size_t kPatternCacheLimit = 4096;

struct PatternCache::Impl {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Shared, so that a pattern held by a scan outlives a fresh start of the cache.
  std::unordered_map<std::string, std::shared_ptr<const CompiledPattern>, Hash, std::equal_to<>>
      patterns;
  // Room for the patterns a search tests in turn on every line (four were
  // too few for a four-item search: its patterns were hashed again and again).
  // The map's entries of the patterns used last (entries stay where they are).
  std::array<const std::shared_ptr<const CompiledPattern>*, 8> recent{};
  size_t next_recent = 0;
};

PatternCache::PatternCache() : impl_(std::make_unique<Impl>()) {}
PatternCache::~PatternCache() = default;
PatternCache::PatternCache(PatternCache&&) noexcept = default;
PatternCache& PatternCache::operator=(PatternCache&&) noexcept = default;

namespace {

const std::shared_ptr<const CompiledPattern>& find_shared(PatternCache::Impl& cache,
                                                          std::string_view pattern) {
  for (const std::shared_ptr<const CompiledPattern>* p : cache.recent) {
    if (p != nullptr && (*p)->text.size() == pattern.size() &&
        std::memcmp((*p)->text.data(), pattern.data(), pattern.size()) == 0)
      return *p;
  }
  auto it = cache.patterns.find(pattern);
  if (it == cache.patterns.end()) {
    if (cache.patterns.size() >= kPatternCacheLimit) {
      cache.patterns.clear();
      cache.recent.fill(nullptr);
    }
    it = cache.patterns
             .emplace(std::string(pattern),
                      std::make_shared<const CompiledPattern>(compile_pattern(pattern)))
             .first;
  }
  cache.recent[cache.next_recent] = &it->second;
  cache.next_recent = (cache.next_recent + 1) % cache.recent.size();
  return it->second;
}

// Byte classes of the elements, one lookup per byte.
enum : uint8_t {
  kBlank = 1,  // MS: ' ' and 9 to 13
  kDigit = 2,
  kLetter = 4,     // T: ASCII letters and the extended letters 128 to 168
  kPrintable = 8,  // ET, ETN: 32 to 254
};

constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = 0;
    if (c == ' ' || (c >= 9 && c <= 13)) k |= kBlank;
    if (c >= '0' && c <= '9') k |= kDigit;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 168)) k |= kLetter;
    if (c >= 32 && c <= 254) k |= kPrintable;
    t[static_cast<size_t>(c)] = k;
  }
  return t;
}();

uint8_t byte_class(unsigned char c) { return kByteClasses[c]; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_sign(unsigned char c) { return c == '+' || c == '-'; }

// Skips the blanks of s[0, n) from p. The byte s[n] must be a NUL (it is no
// blank), so the last bytes are read without a bound. Reports pad their
// columns with long runs of spaces: those go eight at a time.
size_t skip_blanks(const unsigned char* s, size_t n, size_t p) {
  assert(s[n] == '\0' && p <= n);
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kSpaces = 0x2020202020202020;
    while (n - p >= 8) {
      uint64_t word;
      std::memcpy(&word, s + p, 8);
      if (word != kSpaces) {
        p += static_cast<size_t>(std::countr_zero(word ^ kSpaces)) / 8;  // the first other byte
        break;
      }
      p += 8;
    }
  }
  while (byte_class(s[p]) & kBlank) ++p;
  return p;
}

struct NoTrace {
  static constexpr bool kOn = false;
  void step(size_t, size_t, size_t, int, bool) {}
};

struct StepTrace {
  static constexpr bool kOn = true;
  std::vector<ElementStep>* steps;
  const CompiledPattern* pattern;
  const CaptureList* captures;
  void step(size_t i, size_t start, size_t end, int result, bool captured) {
    ElementStep s;
    s.index = i;
    const Element& el = pattern->elements[i];
    s.element = pattern->view(el.src_off, el.src_len);
    s.start = start;
    s.end = end;
    s.result = result;
    s.captured = captured;
    if (captured) s.capture_value = captures->value(captures->size() - 1);
    steps->push_back(s);
  }
};

// Walks the elements over the line text. The byte after the text is a NUL
// (the line's own or the terminator of the line's string), so byte loops stop at it
// without a bound check: no class holds a NUL. The cursor never passes the
// end of the text.
class Walk {
 public:
  Walk(const CompiledPattern& p, std::string_view line, CaptureList& caps, std::string& cand)
      : p_(p), s_(reinterpret_cast<const unsigned char*>(line.data())), len_(line.size()),
        caps_(caps), cand_(cand) {
    assert(s_[len_] == '\0');
  }

  size_t pos() const { return pos_; }

  // Matches the elements from `first` on, from the cursor `pos`; the
  // elements before `first` have matched already.
  template <class Trace>
  int run(Trace& trace, size_t first, size_t pos) {
    pos_ = pos;
    size_t matched = first;
    for (size_t i = first; i < p_.elements.size(); ++i) {
      size_t start = pos_;
      size_t caps_before = caps_.size();
      int r = element(p_.elements[i]);
      if constexpr (Trace::kOn) trace.step(i, start, pos_, r, caps_.size() != caps_before);
      if (r == 0) {
        ++matched;
        continue;
      }
      if (r < kMatchFirstElementFailed) return r;
      return matched > 0 ? kMatchLaterElementFailed : kMatchFirstElementFailed;
    }
    return kMatch;
  }

 private:
  // Inlined into the loop of run: a call per element was a tenth of the
  // cost of a matching line.
  [[gnu::always_inline]] int element(const Element& el) {
    switch (el.op) {
      case ElementOp::kMs: pos_ = skip_blanks(s_, len_, pos_); return 0;
      case ElementOp::kNumber: return number();
      case ElementOp::kText: return letters(kLetter);
      case ElementOp::kAlnum: return letters(kLetter | kDigit);
      case ElementOp::kEt: return up_to_stop(el, false);
      case ElementOp::kEtn: return up_to_stop(el, true);
      case ElementOp::kAny: pos_ = len_; return 0;
      case ElementOp::kQuoted: return literal(el.text_off, el.text_len, true);
      case ElementOp::kLiteral: return literal(el.text_off, el.text_len, false);
      case ElementOp::kCapture: return capture(el);
      case ElementOp::kColon:
        if (s_[pos_] != ':') return kMatchFirstElementFailed;
        ++pos_;
        return 0;
      case ElementOp::kEol:
        if (s_[pos_] == '\n')
          ++pos_;
        else if (pos_ < len_)
          return kMatchFirstElementFailed;
        return 0;
      case ElementOp::kError: return el.result;
    }
    return kMatchMalformedPattern;
  }

  bool literal_at(size_t p, uint32_t off, uint32_t n, bool quoted) const {
    if (n == 0) return quoted || p >= len_;  // the empty unquoted literal needs the text's end
    const char* lit = p_.text.data() + off;
    return n <= len_ - p && s_[p] == static_cast<unsigned char>(lit[0]) &&
           std::memcmp(s_ + p, lit, n) == 0;
  }

  int literal(uint32_t off, uint32_t n, bool quoted) {
    if (!literal_at(pos_, off, n, quoted)) return kMatchFirstElementFailed;
    pos_ += n;
    return 0;
  }

  // T (`classes` kLetter) and ALN (kLetter | kDigit): a letter, then bytes of `classes`.
  int letters(uint8_t classes) {
    if (!(byte_class(s_[pos_]) & kLetter)) return kMatchFirstElementFailed;
    size_t p = pos_ + 1;
    while (byte_class(s_[p]) & classes) ++p;
    pos_ = p;
    return 0;
  }

  // What the candidate of the number element is known to be.
  enum class Form : uint8_t {
    kOther,     // only the full test tells what a longer candidate is
    kPlain,     // [sign] digits with at most one point and a digit
    kExponent,  // a plain decimal, e or E, [sign], digits
  };

  // Grows a candidate a character at a time (with look-ahead over prefixes
  // that are not numbers yet) while it stays a number, then gives back the
  // last step. Most steps are decided here without the full test, from what
  // the candidate is known to be; the full test decides the others:
  // - The first byte: a digit makes a plain decimal; a sign or a point with
  //   a digit after it (the look-ahead) does too; a byte that can begin no
  //   number ends the element at once.
  // - A plain decimal stays one with a digit or a first point; a comma is
  //   removed as the test would remove it; e or E with a digit or a sign and
  //   a digit after it (the look-ahead), or a sign with a digit after it
  //   within kSignExponentLimit, makes the exponent form (the test puts the
  //   'E' in front of a sign exponent); any other byte ends it.
  // - The exponent form stays one with a digit or a comma; any other byte
  //   (with its look-ahead) leaves a rest that is not converted, so it ends.
  int number() {
    const size_t end = number_end(pos_);
    if (end == pos_) return kMatchFirstElementFailed;
    pos_ = end;
    return 0;
  }

  // Where the number element that starts at `start` ends. While the
  // candidate is plain its bytes stay in the line (from `kept` on) until a
  // full test needs them in cand_.
  size_t number_end(size_t start) {
    size_t p = start;
    size_t kept = start;  // line bytes before this one are in cand_ (or were rewritten there)
    Form form = Form::kOther;
    bool has_point = false;
    cand_.clear();
    const unsigned char first = s_[p];
    if (is_digit(first)) {
      form = Form::kPlain;
      p += 1;
    } else if ((is_sign(first) || first == '.') && is_digit(s_[p + 1])) {
      form = Form::kPlain;
      has_point = first == '.';
      p += 2;
    } else if (!is_sign(first) && first != '.' && first != ',' && first != 'e' && first != 'E') {
      return start;
    }
    for (;;) {
      if (form == Form::kExponent) {
        while (is_digit(s_[p]) || s_[p] == ',') ++p;
        return p;
      }
      if (form == Form::kPlain) {
        for (;; ++p) {
          const unsigned char c = s_[p];
          if (is_digit(c) || c == ',') continue;
          if (c != '.' || has_point) break;
          has_point = true;
        }
        const unsigned char c = s_[p];
        if (c == 'e' || c == 'E') {
          if ((is_digit(s_[p + 1]) || is_sign(s_[p + 1])) && is_digit(s_[p + 2])) {
            p += 3;
            form = Form::kExponent;
            continue;
          }
        } else if (is_sign(c)) {
          if (is_digit(s_[p + 1]) && p + 2 - start <= kSignExponentLimit) {
            p += 2;
            form = Form::kExponent;
            continue;
          }
        } else {
          return p;
        }
        for (size_t i = kept; i < p; ++i)
          if (s_[i] != ',') cand_.push_back(static_cast<char>(s_[i]));
      }
      // One step through the full test.
      const size_t at = p;
      if (at >= len_) return at;
      const unsigned char c = s_[p++];
      cand_.push_back(static_cast<char>(c));
      kept = p;
      if (cand_.size() == 1 && is_digit(c)) {
        form = Form::kPlain;  // a lone digit is a number and needs no look-ahead
        continue;
      }
      size_t want = look_ahead_count();
      size_t ahead = 0;
      while (want > 0 && p < len_) {
        cand_.push_back(static_cast<char>(s_[p++]));
        ++ahead;
        --want;
        if (want == 0 && ahead == 1 && cand_ == "-.") want = 1;
      }
      kept = p;
      if (!number_text_accepted(cand_)) return at;
      form = candidate_form(has_point);
    }
  }

  // What the (accepted) candidate is; sets `has_point` for a plain decimal.
  Form candidate_form(bool& has_point) const {
    const size_t n = cand_.size();
    size_t i = (n > 0 && is_sign(static_cast<unsigned char>(cand_[0]))) ? 1 : 0;
    bool digit = false;
    has_point = false;
    for (; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(cand_[i]);
      if (is_digit(c))
        digit = true;
      else if (c == '.' && !has_point)
        has_point = true;
      else
        break;
    }
    if (!digit) return Form::kOther;
    if (i == n) return Form::kPlain;
    if (cand_[i] != 'e' && cand_[i] != 'E') return Form::kOther;
    ++i;
    if (i < n && is_sign(static_cast<unsigned char>(cand_[i]))) ++i;
    if (i == n) return Form::kOther;
    for (; i < n; ++i)
      if (!is_digit(static_cast<unsigned char>(cand_[i]))) return Form::kOther;
    return Form::kExponent;
  }

  size_t look_ahead_count() const {
    if (cand_.size() == 1 && (cand_[0] == '-' || cand_[0] == '.')) return 1;
    char last = cand_.back();
    if (last == 'E' || last == 'e') return 2;
    if (last == '-' || last == '+') return 1;
    return 0;
  }

  // ET (digits excluded) and ETN: the text up to the element that follows.
  int up_to_stop(const Element& el, bool digits_too) {
    if (el.stop == StopMode::kError) return el.stop_result;
    if (el.stop == StopMode::kNone) return kMatchFirstElementFailed;
    // In the class: printable, and for ET not a digit.
    const uint8_t tested = digits_too ? kPrintable : kPrintable | kDigit;
    auto in_class = [&](size_t p) { return (byte_class(s_[p]) & tested) == kPrintable; };
    size_t p = pos_;
    switch (el.stop) {
      case StopMode::kClass:
        while (in_class(p)) ++p;
        break;
      case StopMode::kNotBlank:
        while (in_class(p) && s_[p] != ' ') ++p;
        break;
      case StopMode::kNotColon:
        while (in_class(p) && s_[p] != ':') ++p;
        break;
      case StopMode::kNeverFound:
        while (in_class(p)) ++p;
        pos_ = p;
        return kMatchFirstElementFailed;
      case StopMode::kSearch:
        for (;; ++p) {
          if (!in_class(p)) {
            pos_ = p;
            return kMatchFirstElementFailed;
          }
          if (literal_at(p, el.stop_off, el.stop_len, el.stop_quoted)) break;
        }
        break;
      case StopMode::kNone:
      case StopMode::kError: break;
    }
    if (p == pos_) return kMatchFirstElementFailed;
    pos_ = p;
    return 0;
  }

  int main_type(const Element& el) {
    switch (el.capture_type) {
      case CaptureType::kNumber: return number();
      case CaptureType::kText: return letters(kLetter);
      case CaptureType::kAlnum: return letters(kLetter | kDigit);
      case CaptureType::kEt: return up_to_stop(el, false);
      case CaptureType::kEtn: return up_to_stop(el, true);
    }
    return kMatchMalformedCapture;
  }

  int capture(const Element& el) {
    const size_t start = pos_;
    int r = main_type(el);
    if (r < kMatchFirstElementFailed) return r;
    std::string_view name = p_.view(el.text_off, el.text_len);
    if (r == 0) {
      caps_.add(name, el.name_hash,
                std::string_view(reinterpret_cast<const char*>(s_) + start, pos_ - start), start);
      return 0;
    }
    if (!el.optional) return kMatchFirstElementFailed;
    pos_ = skip_blanks(s_, len_, pos_);
    caps_.add(name, el.name_hash, std::string_view());
    return 0;
  }

  const CompiledPattern& p_;
  const unsigned char* s_;
  size_t len_;
  size_t pos_ = 0;
  CaptureList& caps_;
  std::string& cand_;
};

// The line text: `line` up to its first NUL.
std::string_view line_text(const std::string& line) {
  std::string_view text = line;
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul != nullptr) text = text.substr(0, static_cast<const char*>(nul) - text.data());
  return text;
}

// A pattern that begins with MS and a literal: compares the literal after
// the line's leading blanks. The literal holds no NUL, so comparing it with
// the line itself (past a NUL too, within the string) gives what comparing it
// with the line text gives; skipping blanks stops at a NUL as well. Sets
// `pos` to where the walk goes on, or where the failed literal began.
// `after_blanks` is where the line's leading blanks end, or kNotSkipped.
constexpr size_t kNotSkipped = static_cast<size_t>(-1);

bool lead_literal_matches(const std::string& line, const CompiledPattern& pattern, size_t& pos,
                          size_t after_blanks) {
  assert(pattern.lead_literal && pattern.elements.size() >= 2);
  const Element& lit = pattern.elements[1];
  const unsigned char* s = reinterpret_cast<const unsigned char*>(line.c_str());
  const size_t p = after_blanks != kNotSkipped ? after_blanks : skip_blanks(s, line.size(), 0);
  pos = p;
  const char* text = pattern.text.data() + lit.text_off;
  if (s[p] != static_cast<unsigned char>(text[0]) || lit.text_len > line.size() - p ||
      std::memcmp(s + p, text, lit.text_len) != 0)
    return false;
  pos = p + lit.text_len;
  return true;
}

// Out of line: match_first_byte refuses most lines a scan tests before it.
template <class Trace>
[[gnu::noinline]] int match_with(const CompiledPattern& pattern, const std::string& line,
                                 CaptureList& captures, size_t& end, Trace& trace,
                                 size_t after_blanks = kNotSkipped) {
  captures.clear();
  end = 0;
  size_t first = 0, pos = 0;
  if constexpr (!Trace::kOn) {
    // A line without the leading literal fails at it, with MS matched, the
    // cursor after the blanks and no captures; one with it goes on after it.
    if (pattern.lead_literal) {
      if (!lead_literal_matches(line, pattern, pos, after_blanks)) {
        end = pos;
        return kMatchLaterElementFailed;
      }
      first = 2;
    }
  }
  Walk walk(pattern, line_text(line), captures, captures.scratch());
  int r = walk.run(trace, first, pos);
  end = walk.pos();
  return r;
}

// Most lines a scan tests have after their blanks a byte other than the first
// of the pattern's leading literal: refused here as match_with refuses them,
// with no more set up than that test needs. False when match_with decides;
// then `after_blanks` is where the leading blanks end (or kNotSkipped), so
// that match_with need not skip them again.
bool fails_at_lead_byte(const CompiledPattern& pattern, const std::string& line,
                        CaptureList& captures, size_t& end, size_t& after_blanks) {
  after_blanks = kNotSkipped;
  if (!pattern.lead_literal) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(line.c_str());
  const size_t at = skip_blanks(s, line.size(), 0);
  after_blanks = at;
  if (s[at] == pattern.lead_byte) return false;
  captures.clear();
  end = at;
  return true;
}

}  // namespace

PatternHandle PatternCache::find(std::string_view pattern) {
  return PatternHandle(find_shared(*impl_, pattern));
}

const CompiledPattern& PatternCache::parsed(std::string_view pattern) {
  return *find_shared(*impl_, pattern);
}

int match(const PatternHandle& pattern, const std::string& line, CaptureList& captures,
          size_t& end) {
  assert(!pattern.empty());
  const CompiledPattern& compiled = pattern.get();
  size_t after_blanks;
  if (fails_at_lead_byte(compiled, line, captures, end, after_blanks))
    return kMatchLaterElementFailed;
  NoTrace trace;
  return match_with(compiled, line, captures, end, trace, after_blanks);
}

int match_text(PatternCache& cache, std::string_view pattern, const std::string& line,
               CaptureList& captures, size_t& end) {
  const CompiledPattern& compiled = cache.parsed(pattern);
  size_t after_blanks;
  if (fails_at_lead_byte(compiled, line, captures, end, after_blanks))
    return kMatchLaterElementFailed;
  NoTrace trace;
  return match_with(compiled, line, captures, end, trace, after_blanks);
}

int match_text_explained(PatternCache& cache, std::string_view pattern, const std::string& line,
                         CaptureList& captures, size_t& end, std::vector<ElementStep>& steps) {
  steps.clear();
  const CompiledPattern& compiled = cache.parsed(pattern);
  StepTrace trace{&steps, &compiled, &captures};
  return match_with(compiled, line, captures, end, trace);
}

}  // namespace kivra
