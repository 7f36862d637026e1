// The matcher: walks a parsed pattern over the current line. Patterns are
// parsed once and kept in the run's pattern cache, keyed by their text; the
// few most recently used patterns are found again by a content compare
// without hashing, since a scan tests the same patterns against every line.
#include "pattern/matcher.h"

#include <array>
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

struct PatternCache {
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
  std::string candidate;  // the number element's growing candidate, reused
};

void PatternCacheDeleter::operator()(PatternCache* cache) const { delete cache; }

namespace {

const std::shared_ptr<const CompiledPattern>& find_shared(PatternCache& cache,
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

const CompiledPattern& find_pattern(PatternCache& cache, std::string_view pattern) {
  return *find_shared(cache, pattern);
}

PatternCache& cache_of(LoadRun& run) {
  if (!run.pattern_cache) run.pattern_cache.reset(new PatternCache);
  return *run.pattern_cache;
}

bool is_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_extended(unsigned char c) { return c >= 128 && c <= 168; }
bool is_printable(unsigned char c) { return c >= 32 && c <= 254; }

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

class Walk {
 public:
  Walk(const CompiledPattern& p, std::string_view line, CaptureList& caps, std::string& cand)
      : p_(p), s_(reinterpret_cast<const unsigned char*>(line.data())), len_(line.size()),
        caps_(caps), cand_(cand) {}

  size_t pos() const { return pos_; }
  void set_pos(size_t pos) { pos_ = pos; }
  size_t skip_blanks(size_t p) const {
    while (is_space(at(p))) ++p;
    return p;
  }

  template <class Trace>
  int run(Trace& trace) {
    int matched = 0;
    for (size_t i = 0; i < p_.elements.size(); ++i) {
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
  unsigned char at(size_t p) const { return p < len_ ? s_[p] : 0; }

  int element(const Element& el) {
    switch (el.op) {
      case ElementOp::kMs: pos_ = skip_blanks(pos_); return 0;
      case ElementOp::kNumber: return number();
      case ElementOp::kText: return letters(false);
      case ElementOp::kAlnum: return letters(true);
      case ElementOp::kEt: return up_to_stop(el, false);
      case ElementOp::kEtn: return up_to_stop(el, true);
      case ElementOp::kAny: pos_ = len_; return 0;
      case ElementOp::kQuoted: return literal(el.text_off, el.text_len, true);
      case ElementOp::kLiteral: return literal(el.text_off, el.text_len, false);
      case ElementOp::kCapture: return capture(el);
      case ElementOp::kColon:
        if (at(pos_) != ':') return kMatchFirstElementFailed;
        ++pos_;
        return 0;
      case ElementOp::kEol:
        if (at(pos_) == '\n') ++pos_;
        else if (pos_ < len_) return kMatchFirstElementFailed;
        return 0;
      case ElementOp::kError: return el.result;
    }
    return kMatchMalformedPattern;
  }

  bool literal_at(size_t p, uint32_t off, uint32_t n, bool quoted) const {
    if (n == 0) return quoted || p >= len_;  // the empty unquoted literal needs the text's end
    return n <= len_ - p && std::memcmp(s_ + p, p_.text.data() + off, n) == 0;
  }

  int literal(uint32_t off, uint32_t n, bool quoted) {
    if (!literal_at(pos_, off, n, quoted)) return kMatchFirstElementFailed;
    pos_ += n;
    return 0;
  }

  int letters(bool digits_too) {
    if (!is_letter(at(pos_)) && !is_extended(at(pos_))) return kMatchFirstElementFailed;
    size_t p = pos_ + 1;
    for (;;) {
      unsigned char c = at(p);
      if (!is_letter(c) && !is_extended(c) && !(digits_too && is_digit(c))) break;
      ++p;
    }
    pos_ = p;
    return 0;
  }

  // Grows a candidate a character at a time (with look-ahead over prefixes
  // that are not numbers yet) while it stays a number, then gives back the
  // last step. While the candidate is a plain decimal ([sign] digits and at
  // most one point, accepted), appending a digit or a first point keeps it a
  // number, a comma is removed as the test would remove it, and appending any
  // byte but an exponent letter or a sign ends it; only those steps need the
  // full test.
  int number() {
    const size_t start = pos_;
    size_t p = pos_;
    size_t ahead = 0;
    size_t kept = p;  // line bytes before this one are in cand_ (or were rewritten there)
    bool plain = false, has_point = false;
    cand_.clear();
    for (;;) {
      ahead = 0;
      unsigned char c = at(p);
      if (++p > len_) break;
      if (plain) {
        // Digits, a first point and commas stay in the line until a full
        // test needs the candidate.
        if (is_digit(c)) continue;
        if (c == '.' && !has_point) { has_point = true; continue; }
        if (c == ',') continue;
        if (c != 'e' && c != 'E' && c != '+' && c != '-') break;
        for (size_t i = kept; i + 1 < p; ++i)
          if (s_[i] != ',') cand_.push_back(static_cast<char>(s_[i]));
      }
      cand_.push_back(static_cast<char>(c));
      kept = p;
      if (cand_.size() == 1 && is_digit(c)) {
        plain = true;  // a lone digit is a number and needs no look-ahead
        continue;
      }
      size_t want = look_ahead_count();
      while (want > 0 && p < len_) {
        cand_.push_back(static_cast<char>(s_[p++]));
        ++ahead;
        --want;
        if (want == 0 && ahead == 1 && cand_ == "-.") want = 1;
      }
      kept = p;
      if (!number_text_accepted(cand_)) break;
      plain = is_plain_decimal(has_point);
    }
    p -= 1 + ahead;
    if (p == start) return kMatchFirstElementFailed;
    pos_ = p;
    return 0;
  }

  // True when the (accepted) candidate is [sign] digits with at most one
  // point and at least one digit; sets `has_point`.
  bool is_plain_decimal(bool& has_point) const {
    size_t i = (!cand_.empty() && (cand_[0] == '-' || cand_[0] == '+')) ? 1 : 0;
    bool digit = false;
    has_point = false;
    for (; i < cand_.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(cand_[i]);
      if (is_digit(c)) digit = true;
      else if (c == '.' && !has_point) has_point = true;
      else return false;
    }
    return digit;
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
    auto in_class = [&](unsigned char c) { return is_printable(c) && (digits_too || !is_digit(c)); };
    size_t p = pos_;
    switch (el.stop) {
      case StopMode::kClass:
        while (in_class(at(p))) ++p;
        break;
      case StopMode::kNotBlank:
        while (in_class(at(p)) && at(p) != ' ') ++p;
        break;
      case StopMode::kNotColon:
        while (in_class(at(p)) && at(p) != ':') ++p;
        break;
      case StopMode::kNeverFound:
        while (in_class(at(p))) ++p;
        pos_ = p;
        return kMatchFirstElementFailed;
      case StopMode::kSearch:
        for (;; ++p) {
          if (!in_class(at(p))) {
            pos_ = p;
            return kMatchFirstElementFailed;
          }
          if (literal_at(p, el.stop_off, el.stop_len, el.stop_quoted)) break;
        }
        break;
      case StopMode::kNone:
      case StopMode::kError:
        break;
    }
    if (p == pos_) return kMatchFirstElementFailed;
    pos_ = p;
    return 0;
  }

  int main_type(const Element& el) {
    switch (el.capture_type) {
      case CaptureType::kNumber: return number();
      case CaptureType::kText: return letters(false);
      case CaptureType::kAlnum: return letters(true);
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
      caps_.add(name, std::string_view(reinterpret_cast<const char*>(s_) + start, pos_ - start));
      return 0;
    }
    if (!el.optional) return kMatchFirstElementFailed;
    pos_ = skip_blanks(pos_);
    caps_.add(name, std::string_view());
    return 0;
  }

  const CompiledPattern& p_;
  const unsigned char* s_;
  size_t len_;
  size_t pos_ = 0;
  CaptureList& caps_;
  std::string& cand_;
};

// The line text: cur_line up to its first NUL.
std::string_view line_text(const LoadRun& run) {
  std::string_view line = run.cur_line;
  const void* nul = std::memchr(line.data(), '\0', line.size());
  if (nul != nullptr) line = line.substr(0, static_cast<const char*>(nul) - line.data());
  return line;
}

template <class Trace>
int match_with(LoadRun& run, const CompiledPattern& pattern, Trace& trace) {
  PatternCache& cache = cache_of(run);
  const std::string_view line = line_text(run);
  Walk walk(pattern, line, run.captures, cache.candidate);
  if constexpr (!Trace::kOn) {
    // MS then a literal: a line whose first non-blank byte differs fails at
    // the literal, with MS matched, the cursor after the blanks, no captures.
    if (pattern.has_prefix_byte) {
      size_t p = walk.skip_blanks(0);
      unsigned char c = p < line.size() ? static_cast<unsigned char>(line[p]) : 0;
      if (c != pattern.prefix_byte) {
        run.line_pos = p;
        return kMatchLaterElementFailed;
      }
    }
  }
  int r = walk.run(trace);
  run.line_pos = walk.pos();
  return r;
}

}  // namespace

int match_text(LoadRun& run, std::string_view pattern) {
  run.captures.clear();
  run.line_pos = 0;
  const CompiledPattern& compiled = find_pattern(cache_of(run), pattern);
  NoTrace trace;
  return match_with(run, compiled, trace);
}

int match_pattern(LoadRun& run) { return match_text(run, run.cur_pattern); }

PatternHandle find_compiled_pattern(LoadRun& run, std::string_view pattern) {
  PatternHandle handle;
  handle.pattern_ = find_shared(cache_of(run), pattern);
  return handle;
}

int match_compiled(LoadRun& run, const PatternHandle& pattern) {
  run.captures.clear();
  run.line_pos = 0;
  NoTrace trace;
  return match_with(run, *pattern.pattern_, trace);
}

int match_text_explained(LoadRun& run, std::string_view pattern, std::vector<ElementStep>& steps) {
  steps.clear();
  run.captures.clear();
  run.line_pos = 0;
  const CompiledPattern& compiled = find_pattern(cache_of(run), pattern);
  StepTrace trace{&steps, &compiled, &run.captures};
  return match_with(run, compiled, trace);
}

}  // namespace kivra
