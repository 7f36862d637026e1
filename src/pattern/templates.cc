// Expansion of templates and pattern references to captured variables.
#include "pattern/templates.h"

#include "host/lists.h"
#include "host/text_list.h"

namespace kivra {
namespace {

bool is_keyword(std::string_view item) {
  return item == "MS" || item == "N" || item == "T" || item == "ALN" || item == "ET" ||
         item == "ETN" || item == "ANY" || item == "EOL" || item == "COLON";
}

// The variable a reference names: its '_' replaced by '#'.
void variable_name(std::string_view reference, std::string& name) {
  name.assign(1, '#');
  name.append(reference.substr(1));
}

// No limit: a pattern is kept whole, since a cut pattern would match lines the
// whole one does not; the matcher and scanner refuse an over-long pattern.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// Appends `piece` (quoted when asked, then a newline when asked) unless that
// would take `out` past `limit`; false when it did not fit.
bool append_piece(std::string& out, std::string_view piece, bool quote, bool newline,
                  size_t limit) {
  size_t need = piece.size() + (quote ? 2 : 0) + (newline ? 1 : 0);
  if (limit != kNoLimit && out.size() + need > limit) return false;
  if (quote) out += '"';
  out += piece;
  if (quote) out += '"';
  if (newline) out += '\n';
  return true;
}

// What an item of a template stands for.
enum class TemplateItem {
  kKeyword,   // a pattern keyword, kept as it is
  kVariable,  // a reference to a variable: its value
  kText,      // a fixed text
  kEmpty,     // an empty item: an empty line
};

// The kind of `item` and, but for a variable, the text it adds in `piece`.
TemplateItem template_item(std::string_view item, std::string_view& piece) {
  piece = {};
  if (is_keyword(item)) {
    piece = item;
    return TemplateItem::kKeyword;
  }
  if (item.size() >= 2 && item[0] == '_' && item[1] >= 'A' && item[1] <= 'Z')
    return TemplateItem::kVariable;
  if (item.empty()) return TemplateItem::kEmpty;
  if (item[0] == '"') {
    piece = item.substr(1);
    piece = piece.substr(0, piece.find('"'));
  } else {
    piece = item.substr(0, item.find('"'));
  }
  return TemplateItem::kText;
}

// Takes the next item of a template as take_first_item takes it (up to the
// next newline); false when only newlines are left.
bool next_template_item(std::string_view& list, std::string_view& item) {
  if (list.find_first_not_of('\n') == std::string_view::npos) return false;
  const size_t nl = list.find('\n');
  item = list.substr(0, nl);
  list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
  return true;
}

}  // namespace

void parse_name_template(std::string_view text, NameTemplate& out) {
  out.source.assign(text);
  out.pieces.clear();
  std::string_view list = text, item, piece;
  while (next_template_item(list, item)) {
    const TemplateItem kind = template_item(item, piece);
    if (kind == TemplateItem::kEmpty) continue;  // adds nothing to a name
    NameTemplate::Piece& p = out.pieces.emplace_back();
    p.variable = kind == TemplateItem::kVariable;
    if (p.variable) {
      variable_name(item, p.text);
      p.hash = NameValueList::hash_of(p.text);
    } else {
      p.text.assign(piece);
    }
  }
}

std::string expand_name_template(const NameTemplate& name_template, const NameValueList* memory) {
  std::string name;
  for (const NameTemplate::Piece& p : name_template.pieces) {
    std::string_view piece = p.text;
    if (p.variable) {
      const std::string* v = memory != nullptr ? memory->get(p.text, p.hash) : nullptr;
      piece = v != nullptr ? std::string_view(*v) : std::string_view();
    }
    if (!append_piece(name, piece, false, false, kTemplateLimit)) break;
  }
  return name;
}

void expand_pattern_template(const VariableReader& read, std::string_view object, std::string& text,
                             int mode) {
  const bool pattern_mode = mode == kTemplatePatternMode;
  std::string result, name, value;
  // The items are taken as take_first_item takes them: up to each newline,
  // until only newlines are left.
  std::string_view list = text, item, piece;
  while (next_template_item(list, item)) {
    const TemplateItem kind = template_item(item, piece);
    if (kind == TemplateItem::kVariable) {
      variable_name(item, name);
      piece = read.read(read.context, object, name, value);
    }
    // A keyword, and an empty item (an empty line), are not quoted.
    const bool literal = kind == TemplateItem::kVariable || kind == TemplateItem::kText;
    if (!append_piece(result, piece, pattern_mode && literal, pattern_mode,
                      pattern_mode ? kNoLimit : kTemplateLimit)) {
      break;
    }
  }
  text = std::move(result);
}

bool has_variable_reference(std::string_view pattern) {
  // One pass over the characters: patterns are short, and a search call per
  // element costs more than the compares.
  char before = '\n';
  for (char c : pattern) {
    if (c == '_' && before == '\n') return true;
    before = c;
  }
  return false;
}

void substitute_pattern_variables(const VariableReader& read, std::string_view object,
                                  std::string& pattern_text) {
  // Without references the result is the pattern with each element ended by
  // a newline, made in place.
  const bool ends_with_newline = !pattern_text.empty() && pattern_text.back() == '\n';
  const size_t plain_size =
      pattern_text.size() + (pattern_text.empty() || ends_with_newline ? 0 : 1);
  if (!has_variable_reference(pattern_text)) {
    if (plain_size > pattern_text.size()) pattern_text.push_back('\n');
    return;
  }
  std::string result, name, value;
  std::string_view pattern = pattern_text;
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t nl = pattern.find('\n', pos);
    size_t end = nl == std::string_view::npos ? pattern.size() : nl;
    std::string_view element = pattern.substr(pos, end - pos);
    pos = end + 1;
    if (!element.empty() && element[0] == '_') {
      variable_name(element, name);
      append_piece(result, read.read(read.context, object, name, value), true, true, kNoLimit);
    } else {
      append_piece(result, element, false, true, kNoLimit);
    }
  }
  pattern_text = std::move(result);
}

}  // namespace kivra
