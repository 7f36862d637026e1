// Parsing of line patterns into element vectors.
#include "pattern/compiled_pattern.h"

#include "host/lists.h"
#include "pattern/matcher.h"

namespace kivra {
namespace {

// Compiles a line pattern, one element per line, into a vector of Elements that refer to their
// text by offset and length. compile_pattern splits the text into Spans and parses them in order;
// an element is read on its own, except that ET and ETN, bare or as a capture, also look at the
// next one to settle where they stop. Parsing does not break off at a mistake: the result code is
// stored in the element, as its operation or as its stop, and the remaining elements are still
// compiled.
struct Span {
  uint32_t off, len;
};

std::vector<Span> split_elements(std::string_view pattern) {
  std::vector<Span> spans;
  size_t pos = 0;
  // "MS\nN" gives {0, 2} and {3, 1}. An empty line in between gives a span of length 0, whereas a
  // newline at the very end adds none, and an empty pattern has no elements.
  while (pos < pattern.size()) {
    size_t nl = pattern.find('\n', pos);
    size_t end = nl == std::string_view::npos ? pattern.size() : nl;
    spans.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(end - pos)});
    pos = end + 1;
  }
  return spans;
}

// Looks at the last character alone; callers have already seen the opening quote.
bool quoted_well_formed(std::string_view e) { return e.size() >= 1 && e.back() == '"'; }

// The text of a well-formed quoted literal: after the opening quote, up to the
// next quote. A lone quote is the empty literal.
Span quoted_text(Span s, std::string_view e) {
  // The search starts behind the opening quote, and the result is an offset into the whole
  // pattern: for "ab" in quotes at offset 10, q is 3 and the span is {11, 2}.
  size_t q = e.find('"', 1);
  if (q == std::string_view::npos) return {s.off + 1, 0};
  return {s.off + 1, static_cast<uint32_t>(q - 1)};
}

// Parses "#NAME[TYPES]" into `el`: name, main type, optional. Returns 0 or
// kMatchMalformedCapture.
int parse_capture(Span s, std::string_view e, Element& el) {
  size_t open = e.find('[');
  if (open == std::string_view::npos) return kMatchMalformedCapture;
  el.text_off = s.off;
  // The name keeps its '#': in "#X[N,MS]" the bracket is at 2, so the name is "#X".
  el.text_len = static_cast<uint32_t>(open);
  size_t close = e.find(']', open + 1);
  // Without a closing bracket the rest of the element is taken as the type list.
  std::string_view types = e.substr(
      open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  unsigned mains = 0;  // bit per main type present
  size_t pos = 0;
  // Types are compared exactly, so a blank beside a comma or an empty entry makes the capture
  // malformed.
  for (;;) {
    size_t comma = types.find(',', pos);
    std::string_view t =
        types.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (t == "MS")
      el.optional = true;
    else if (t == "N")
      mains |= 1u << static_cast<int>(CaptureType::kNumber);
    else if (t == "T")
      mains |= 1u << static_cast<int>(CaptureType::kText);
    else if (t == "ALN")
      mains |= 1u << static_cast<int>(CaptureType::kAlnum);
    else if (t == "ET")
      mains |= 1u << static_cast<int>(CaptureType::kEt);
    else if (t == "ETN")
      mains |= 1u << static_cast<int>(CaptureType::kEtn);
    else
      return kMatchMalformedCapture;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  // Requires one main type. mains & (mains - 1) clears the lowest set bit, so anything left means
  // a second type: N with T is refused, while N given twice sets the same bit and passes. MS alone
  // leaves mains at 0 and is refused too.
  if (mains == 0 || (mains & (mains - 1)) != 0) return kMatchMalformedCapture;
  // The bit's position is the CaptureType value, as set above.
  int bit = 0;
  while (!(mains & (1u << bit))) ++bit;
  el.capture_type = static_cast<CaptureType>(bit);
  return 0;
}

void set_stop_error(Element& el, int result) {
  el.stop = StopMode::kError;
  el.stop_result = static_cast<int8_t>(result);
}

// What a capture as stop element means to ET (etn false) or ETN.
void capture_stop(Span s, std::string_view e, bool etn, Element& el) {
  // Parsed into an element of its own, because `el` already holds the name and type of the ET
  // capture being completed.
  Element cap;
  if (parse_capture(s, e, cap) != 0) return set_stop_error(el, kMatchMalformedCapture);
  switch (cap.capture_type) {
    case CaptureType::kEt:
    case CaptureType::kEtn: return set_stop_error(el, kMatchMalformedPattern);
    case CaptureType::kText:
    case CaptureType::kAlnum:
      return set_stop_error(el, cap.optional ? kMatchMalformedCapture : kMatchMalformedPattern);
    case CaptureType::kNumber:
      // A number capture can stop ET but not ETN.
      if (etn) return set_stop_error(el, kMatchMalformedCapture);
      el.stop = StopMode::kClass;
      return;
  }
}

// Decides how the ET or ETN element `el` stops, from the element after it.
void set_stop(const std::vector<Span>& spans, size_t next, std::string_view pattern, bool etn,
              Element& el) {
  if (next >= spans.size()) {
    el.stop = StopMode::kNone;
    return;
  }
  Span s = spans[next];
  std::string_view e = pattern.substr(s.off, s.len);
  // Tested before the kinds are told apart, so an overlong element is an error whatever it begins
  // with.
  if (e.size() > kStopElementLimit) return set_stop_error(el, kMatchMalformedPattern);
  if (e == "MS") {
    el.stop = StopMode::kNotBlank;
    return;
  }
  if (e == "N") {
    if (etn) return set_stop_error(el, kMatchMalformedPattern);
    el.stop = StopMode::kClass;
    return;
  }
  if (e == "ANY" || e == "EOL") {
    el.stop = StopMode::kClass;
    return;
  }
  if (e == "COLON") {
    el.stop = StopMode::kNotColon;
    return;
  }
  if (!e.empty() && e[0] == '"') {
    if (!quoted_well_formed(e)) {
      // This is not yet the error: the badly quoted element becomes an error element when its own
      // turn comes in parse_element.
      el.stop = StopMode::kNeverFound;
      return;
    }
    Span t = quoted_text(s, e);
    el.stop = StopMode::kSearch;
    el.stop_quoted = true;
    el.stop_off = t.off;
    el.stop_len = t.len;
    return;
  }
  if (!e.empty() && e[0] == '#') return capture_stop(s, e, etn, el);
  // T, ALN, ET and ETN are not among the cases above, so after an ET they are searched for as
  // those letters.
  el.stop = StopMode::kSearch;  // any other text is searched for as it stands
  el.stop_off = s.off;
  el.stop_len = s.len;
}

Element make_error(int result) {
  Element el;
  el.op = ElementOp::kError;
  el.result = static_cast<int8_t>(result);
  return el;
}

Element parse_element(const std::vector<Span>& spans, size_t i, std::string_view pattern) {
  Span s = spans[i];
  std::string_view e = pattern.substr(s.off, s.len);
  if (e.size() >= kElementLimit) return make_error(kMatchMalformedPattern);
  Element el;
  if (e == "MS")
    el.op = ElementOp::kMs;
  else if (e == "N")
    el.op = ElementOp::kNumber;
  else if (e == "T")
    el.op = ElementOp::kText;
  else if (e == "ALN")
    el.op = ElementOp::kAlnum;
  else if (e == "ET" || e == "ETN") {
    // The next index may lie past the last element; set_stop checks for that.
    el.op = e == "ET" ? ElementOp::kEt : ElementOp::kEtn;
    set_stop(spans, i + 1, pattern, el.op == ElementOp::kEtn, el);
  } else if (e == "ANY")
    el.op = ElementOp::kAny;
  else if (!e.empty() && e[0] == '"') {
    if (!quoted_well_formed(e)) return make_error(kMatchMalformedPattern);
    Span t = quoted_text(s, e);
    el.op = ElementOp::kQuoted;
    el.text_off = t.off;
    el.text_len = t.len;
  } else if (!e.empty() && e[0] == '#') {
    // parse_capture may have filled part of `el` before failing, so a fresh error element is
    // returned in its place.
    if (parse_capture(s, e, el) != 0) return make_error(kMatchMalformedCapture);
    el.op = ElementOp::kCapture;
    // Hashes the name with its '#', the same form CaptureList::add hashes, so that the hash need
    // not be computed at each match.
    el.name_hash = NameValueList::hash_of(pattern.substr(el.text_off, el.text_len));
    if (el.capture_type == CaptureType::kEt || el.capture_type == CaptureType::kEtn)
      set_stop(spans, i + 1, pattern, el.capture_type == CaptureType::kEtn, el);
  } else if (e == "COLON")
    el.op = ElementOp::kColon;
  else if (e == "EOL")
    el.op = ElementOp::kEol;
  else {
    // Any word that is no keyword lands here, as does an empty element, with length 0.
    el.op = ElementOp::kLiteral;
    el.text_off = s.off;
    el.text_len = s.len;
  }
  return el;
}

}  // namespace

CompiledPattern compile_pattern(std::string_view pattern) {
  CompiledPattern c;
  c.text.assign(pattern);
  std::vector<Span> spans = split_elements(pattern);
  c.elements.reserve(spans.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    Element el = parse_element(spans, i, pattern);
    // Set here for every element, error elements included, as parse_element does not fill in the
    // source span.
    el.src_off = spans[i].off;
    el.src_len = spans[i].len;
    c.elements.push_back(el);
  }
  // Notes the first byte of a literal that directly follows a leading MS: MS followed by "Total"
  // gives 'T'. An empty literal has no first byte, and one containing a zero byte is left out.
  if (c.elements.size() >= 2 && c.elements[0].op == ElementOp::kMs) {
    const Element& lit = c.elements[1];
    if ((lit.op == ElementOp::kQuoted || lit.op == ElementOp::kLiteral) && lit.text_len > 0 &&
        c.view(lit.text_off, lit.text_len).find('\0') == std::string_view::npos) {
      c.lead_literal = true;
      c.lead_byte = static_cast<unsigned char>(c.text[lit.text_off]);
    }
  }
  return c;
}

}  // namespace kivra
