// JSON string escapes as kivra's two JSON readers (the interchange document
// and the slots column of object files) take them. Texts are 8-bit, so a
// \uXXXX escape must name U+0000 to U+00FF: it stands for that one byte.
#ifndef KIVRA_HOST_JSON_ESCAPE_H_
#define KIVRA_HOST_JSON_ESCAPE_H_

#include <string>
#include <string_view>

namespace kivra {

enum class JsonEscape { kOk, kInvalid, kBadHex, kBeyond8Bits };

// Decodes the escape whose backslash is at text[pos] and appends its byte to
// `out`. `pos` is left after the escape (or where it went wrong); `code` is
// the value of a \u escape.
inline JsonEscape decode_json_escape(std::string_view text, size_t& pos, std::string& out,
                                     unsigned& code) {
  ++pos;  // the backslash
  const int c = pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
  ++pos;
  switch (c) {
    case '"': out.push_back('"'); return JsonEscape::kOk;
    case '\\': out.push_back('\\'); return JsonEscape::kOk;
    case '/': out.push_back('/'); return JsonEscape::kOk;
    case 'b': out.push_back('\b'); return JsonEscape::kOk;
    case 'f': out.push_back('\f'); return JsonEscape::kOk;
    case 'n': out.push_back('\n'); return JsonEscape::kOk;
    case 'r': out.push_back('\r'); return JsonEscape::kOk;
    case 't': out.push_back('\t'); return JsonEscape::kOk;
    case 'u': break;
    default: return JsonEscape::kInvalid;
  }
  code = 0;
  for (int i = 0; i < 4; ++i, ++pos) {
    const int h = pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
    const int digit = h >= '0' && h <= '9'   ? h - '0'
                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                             : -1;
    if (digit < 0) return JsonEscape::kBadHex;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  if (code > 0xFF) return JsonEscape::kBeyond8Bits;
  out.push_back(static_cast<char>(code));
  return JsonEscape::kOk;
}

}  // namespace kivra

#endif  // KIVRA_HOST_JSON_ESCAPE_H_
