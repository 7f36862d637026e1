// The match command.
#include "cli/match_command.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "host/text_list.h"
#include "pattern/explain.h"
#include "pattern/matcher.h"
#include "pattern/report_file.h"

namespace kivra {
namespace {

constexpr int kUsageError = 2;

// Each byte becomes the character of the same code point, in UTF-8.
std::string bytes_as_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// False when the file cannot be opened or read (a directory cannot be read).
bool read_whole_file(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  text.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

std::string json_line(size_t line_number, int result, const CaptureList& captures) {
  nlohmann::ordered_json j;
  j["line"] = line_number;
  j["result"] = result;
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < captures.size(); ++i)
    list.push_back({bytes_as_utf8(captures.name(i)), bytes_as_utf8(captures.value(i))});
  j["captures"] = std::move(list);
  return j.dump() + "\n";
}

struct Options {
  std::string pattern_file, text_file = "/dev/stdin";
  bool explain = false;
};

bool parse_args(const std::vector<std::string>& args, Options& opt, std::ostream& err) {
  std::vector<std::string> files;
  for (const std::string& a : args) {
    if (a == "--explain") opt.explain = true;
    else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      err << "kivra match: unknown option " << a << "\n";
      return false;
    } else files.push_back(a);
  }
  if (files.empty() || files.size() > 2) {
    err << "usage: kivra match PATTERN_FILE [TEXT_FILE] [--explain]\n";
    return false;
  }
  opt.pattern_file = files[0];
  if (files.size() == 2) opt.text_file = files[1];
  return true;
}

}  // namespace

int run_match_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  if (!parse_args(args, opt, err)) return kUsageError;
  std::string pattern;
  if (!read_whole_file(opt.pattern_file, pattern)) {
    err << "kivra match: cannot read the pattern file " << opt.pattern_file << "\n";
    return kUsageError;
  }
  ReportFile text;
  if (!text.open(opt.text_file)) {
    err << "kivra match: cannot read the text file " << opt.text_file << "\n";
    return kUsageError;
  }
  PatternCache cache;
  CaptureList captures;
  std::string line;
  size_t end = 0;
  std::vector<ElementStep> steps;
  const size_t elements = static_cast<size_t>(count_items(pattern));
  for (size_t n = 1; text.read_line(line); ++n) {
    if (opt.explain) {
      int r = match_text_explained(cache, pattern, line, captures, end, steps);
      out << explain_match(n, line, r, steps, elements);
    } else {
      int r = match_text(cache, pattern, line, captures, end);
      out << json_line(n, r, captures);
    }
  }
  return 0;
}

}  // namespace kivra
