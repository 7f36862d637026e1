/*
 * Builds one quoted argument from a text and cuts a command line back into arguments. The two
 * functions mirror each other: the backslashes one doubles are those the other halves, so change
 * them together.
 */
#include "host/command_line.h"

namespace kivra {

std::string quote_argument(std::string_view text) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      // Held back until the next character, or the end, shows whether the run must be doubled.
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote itself escaped.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    out += c;
    backslashes = 0;
  }
  // Before the closing quote they are doubled too.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::string arg;
  bool in_arg = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_arg) args.push_back(std::move(arg));
      arg.clear();
      in_arg = false;
      continue;
    }
    in_arg = true;
    if (c == '\\') {
      size_t n = line.find_first_not_of('\\', i) - i;  // npos - i: to the end
      if (i + n > line.size()) n = line.size() - i;
      const bool before_quote = i + n < line.size() && line[i + n] == '"';
      // Three backslashes and a quote give n = 3: one backslash is kept and the quote is literal.
      // With an even n the quote is left for the next turn, which toggles quoting.
      arg.append(before_quote ? n / 2 : n, '\\');
      i += n - 1;
      if (before_quote && n % 2 == 1) {
        arg += '"';
        ++i;  // the escaped quote
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        arg += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    arg += c;
  }
  if (in_arg) args.push_back(std::move(arg));
  return args;
}

}  // namespace kivra
