// The match command.
#include "cli/match_command.h"

#include <nlohmann/json.hpp>

#include "cli/file_problems.h"
#include "cli/pattern_source.h"
#include "cli/usage.h"
#include "host/text_list.h"
#include "pattern/explain.h"
#include "pattern/matcher.h"
#include "pattern/report_file.h"

namespace kivra {
namespace {

constexpr int kSomeLineMatched = 0;
constexpr int kNoLineMatched = 1;
constexpr int kUsageError = 2;

// Each byte becomes the character of the same code point, in UTF-8.
std::string bytes_as_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Code points 0x80 to 0xFF take two bytes: the top two bits go into the first, the low six
      // into the second. Byte 0xE9 becomes 0xC3 0xA9. The JSON library throws on invalid UTF-8 by
      // default, so raw bytes cannot go to dump() as they are.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string json_line(size_t line_number, int result, const CaptureList& captures) {
  nlohmann::ordered_json j;
  j["line"] = line_number;
  j["result"] = result;
  // Without the explicit array, a line with no captures would print null instead of [].
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < captures.size(); ++i)
    list.push_back({bytes_as_utf8(captures.name(i)), bytes_as_utf8(captures.value(i))});
  j["captures"] = std::move(list);
  return j.dump() + "\n";
}

struct Options {
  std::string pattern_arg, text_file = "-";
  bool explain = false, matches_only = false;
};

// Returns the exit code, which is not 0, so that parse_args can pass it straight on as its own
// failure result.
int usage_error(std::ostream& err, const std::string& message) {
  err << "kivra match: " << message << "\n" << command_synopsis(*find_command_usage("match"));
  return kUsageError;
}

// Returns 0 or the exit code to end with. Options may stand before, between or after the operands,
// since operands are gathered first and given their meaning by position afterwards. A lone "-" is
// an operand, not an option.
int parse_args(const std::vector<std::string>& args, Options& opt, std::ostream& err) {
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    if (a == "--explain")
      opt.explain = true;
    else if (a == "--matches-only")
      opt.matches_only = true;
    else if (a.size() > 1 && a[0] == '-')
      return usage_error(err, "unknown option " + a);
    else
      operands.push_back(a);
  }
  if (operands.empty()) return usage_error(err, "no pattern given");
  if (operands.size() > 2) return usage_error(err, "more than a pattern and a text file given");
  opt.pattern_arg = operands[0];
  if (operands.size() == 2) opt.text_file = operands[1];
  // The text file defaults to "-", so this also rejects "-" given as the only operand.
  if (opt.pattern_arg == "-" && opt.text_file == "-") {
    return usage_error(err, "the pattern and the text cannot both come from standard input");
  }
  return 0;
}

// Opens the text: "-" is standard input.
std::string open_text(const std::string& arg, ReportFile& text) {
  std::string path = arg == "-" ? "/dev/stdin" : arg;
  // Standard input skips this check because it accepts regular files only, and would turn away a
  // pipe or a terminal.
  if (arg != "-") {
    if (std::string problem = text_file_problem(path); !problem.empty()) return problem;
  }
  if (!text.open(path)) return "cannot read the text file " + arg;
  return "";
}

}  // namespace

int run_match_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  if (int rc = parse_args(args, opt, err); rc != 0) return rc;
  std::string pattern;
  if (std::string problem = read_pattern_argument(opt.pattern_arg, pattern); !problem.empty()) {
    err << "kivra match: " << problem << "\n";
    return kUsageError;
  }
  ReportFile text;
  if (std::string problem = open_text(opt.text_file, text); !problem.empty()) {
    err << "kivra match: " << problem << "\n";
    return kUsageError;
  }
  PatternCache cache;
  CaptureList captures;
  std::string line;
  size_t end = 0;
  std::vector<ElementStep> steps;
  // Depends on the pattern alone, so it is counted once before the loop.
  const size_t elements = static_cast<size_t>(count_items(pattern));
  bool any_matched = false;
  // n advances for lines that --matches-only leaves out too, so a printed number is the line's
  // place in the text.
  for (size_t n = 1; text.read_line(line); ++n) {
    int r = opt.explain ? match_text_explained(cache, pattern, line, captures, end, steps)
                        : match_text(cache, pattern, line, captures, end);
    // A result of 0 is a match; one such line settles the exit code, whatever later lines give.
    any_matched = any_matched || r == 0;
    if (opt.matches_only && r != 0) continue;
    if (opt.explain)
      out << explain_match(n, line, r, steps, elements);
    else
      out << json_line(n, r, captures);
  }
  return any_matched ? kSomeLineMatched : kNoLineMatched;
}

}  // namespace kivra
