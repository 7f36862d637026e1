/*
 * Runs one of the project loaders named on the command line. The arguments are checked and
 * converted first, then the first one selects the loader, and the loader's result becomes the exit
 * code: 0 for success, 1 for failure, 2 for wrong usage.
 */
#include "cli/project_command.h"

#include <charconv>
#include <cstdio>

#include "cli/usage.h"
#include "project/project.h"

namespace kivra {
namespace {

constexpr int kUsageError = 2;

// A whole decimal integer that fits an int.
bool parse_int(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  // Parsing must reach the end of the text, so "12x" is refused, as are a leading blank or plus
  // sign and a value out of range.
  return ec == std::errc() && p == end && !text.empty();
}

int usage(std::ostream& err, const std::string& message) {
  err << "kivra: project: " << message << "\n" << command_help(*find_command_usage("project"));
  return kUsageError;
}

}  // namespace

int run_project_command(const std::vector<std::string>& args, std::ostream& err) {
  // Comes first because the lines below index args up to 4.
  if (args.size() != 5) return usage(err, "expected a loader and four arguments");
  ProjectArgs a{0, args[2], args[3], 0};
  if (!parse_int(args[1], a.first)) return usage(err, "FIRST is not an integer: " + args[1]);
  if (!parse_int(args[4], a.flag)) return usage(err, "FLAG is not an integer: " + args[4]);
  ProjectHost& host = process_project_host();
  int done = 0;
  if (args[0] == "corvid") {
    done = load_corvid_project(host, a);
  } else if (args[0] == "plover") {
    done = load_plover_project(host, a, LinkToolMode::kWithWindow);
  } else if (args[0] == "plover-no-gui") {
    done = load_plover_project(host, a, LinkToolMode::kNoWindow);
  } else {
    return usage(err, "unknown loader " + args[0]);
  }
  std::fflush(stdout);
  // Only a result of exactly 1 counts as success.
  return done == 1 ? 0 : 1;
}

}  // namespace kivra
