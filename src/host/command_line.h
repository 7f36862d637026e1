// Command lines as one text, by the rules with which a started program splits
// its command line into arguments: pieces are separated by blanks or tabs; a
// double quote starts or ends a quoted stretch, where blanks are kept; 2n
// backslashes before a double quote stand for n backslashes (the quote then
// counts as a quote), 2n+1 for n backslashes and a literal double quote;
// backslashes before anything else are themselves; inside a quoted stretch
// two double quotes stand for one literal double quote.
#ifndef KIVRA_HOST_COMMAND_LINE_H_
#define KIVRA_HOST_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace kivra {

// `text` in double quotes, escaped so that splitting gives back exactly
// `text` as one argument, whatever it holds.
std::string quote_argument(std::string_view text);

// The arguments of a command line. A double quote that starts an argument
// makes one, even when nothing follows it.
std::vector<std::string> split_command_line(std::string_view line);

}  // namespace kivra

#endif  // KIVRA_HOST_COMMAND_LINE_H_
