// Expansion of patterns and names that refer to captured variables.
#ifndef KIVRA_PATTERN_TEMPLATES_H_
#define KIVRA_PATTERN_TEMPLATES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_context.h"
#include "host/lists.h"

namespace kivra {

inline constexpr int kTemplateNameMode = 0;
inline constexpr int kTemplatePatternMode = 1;
inline constexpr size_t kTemplateLimit = kPieceLimit;

// How templates read the value of a variable ('#' first) of the store
// `object`: `read(context, object, name, value)` returns a view of the value
// (into the store or into `value`), valid until the store or `value` changes;
// the empty text when the variable is unknown.
struct VariableReader {
  std::string_view (*read)(void* context, std::string_view object, std::string_view name,
                           std::string& value) = nullptr;
  void* context = nullptr;
};

// Replaces the template in `text` by its expansion. In pattern mode every
// variable value and fixed text becomes a quoted literal on its own line; in
// name mode the pieces are concatenated. Variables are read through `read`
// from the store `object`.
//
// A name holds at most kTemplateLimit characters: pieces are added whole, in
// order, and the first piece that would take the result past the limit ends
// it, so the name is the longest run of leading whole pieces that fits. A
// pattern is kept whole: cut, it would match lines the whole one does not;
// the scanner never matches a pattern longer than kTemplateLimit.
void expand_pattern_template(const VariableReader& read, std::string_view object, std::string& text,
                             int mode);

// A name template parsed once: its pieces in order, each a fixed text or a
// variable ('#' first) with its NameValueList::hash_of, as
// expand_pattern_template in name mode takes them from `source`.
struct NameTemplate {
  struct Piece {
    std::string text;  // the fixed text, or the variable's name
    bool variable = false;
    uint32_t hash = 0;  // of a variable's name
  };
  std::string source;
  std::vector<Piece> pieces;
};
void parse_name_template(std::string_view text, NameTemplate& out);
// expand_pattern_template in name mode of the template's source, with the
// variables read from `memory` (none when null).
std::string expand_name_template(const NameTemplate& name_template, const NameValueList* memory);

// True when an element of `pattern` (a line of it) begins with '_': a
// reference that substitute_pattern_variables replaces.
bool has_variable_reference(std::string_view pattern);

// Rewrites `pattern`: every element beginning with '_' becomes the quoted
// value of the variable of `object` named with '#' in place of the '_'; every
// element of the result ends in a newline. The result is kept whole (see
// above); the scanner never matches one longer than kTemplateLimit.
void substitute_pattern_variables(const VariableReader& read, std::string_view object,
                                  std::string& pattern);

}  // namespace kivra

#endif  // KIVRA_PATTERN_TEMPLATES_H_
