// The host's link tool, started with a command line and waited for.
#include <filesystem>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "project/project.h"

namespace kivra {
namespace {

// Both modes begin with the same four pieces. Without a window, `first` 7 and `flag` 2 add "7",
// "1" and " -q"; with one, only "0" is added.
std::vector<std::string> pieces(std::string_view product, const ProjectArgs& args,
                                LinkToolMode mode) {
  std::vector<std::string> p = {std::string(product), std::string(kLinkToolTag),
                                std::string(args.project), std::string(args.second)};
  if (mode == LinkToolMode::kWithWindow) {
    p.push_back("0");
  } else {
    p.push_back(std::to_string(args.first));
    p.push_back(args.flag != 0 ? "1" : "0");
    p.push_back(" -q");
  }
  return p;
}

// The installation directory, or empty with `error` set when it cannot be used.
std::string install_dir(Registry& registry, std::string& error) {
  // A value of exactly the limit is accepted. A longer one is cleared, so the result is empty
  // whenever `error` is set.
  std::string dir = registry.install_dir();
  if (dir.empty()) error = "the installation directory is not set";
  if (dir.size() > kRegistryValueLimit) {
    error = "the installation directory is longer than 511 characters";
    dir.clear();
  }
  return dir;
}

}  // namespace

std::string link_tool_command_line(std::string_view product, const ProjectArgs& args,
                                   LinkToolMode mode) {
  std::string line;
  // Each piece is quoted on its own, so a space inside a path does not split it, and is followed
  // by one space.
  for (const std::string& piece : pieces(product, args, mode)) {
    line += quote_argument(piece);
    line += ' ';
  }
  line += '"';
  return line;
}

// Returns 1 on every path; a failure reaches the user only through the message.
int load_plover_project(ProjectHost& host, const ProjectArgs& args, LinkToolMode mode) {
  std::string error;
  std::string dir = install_dir(*host.registry, error);
  std::string product = host.registry->product_name();
  if (product.size() > kRegistryValueLimit)
    error = "the product name is longer than 511 characters";
  // Covers both registry values, so nothing is started unless both were accepted. When both are
  // refused, the product name's error is the one shown.
  if (!error.empty()) {
    host.util->message("Cannot start the link tool: " + error);
    return 1;
  }
  std::string executable = (std::filesystem::path(dir) / kLinkTool).string();
  LaunchResult launched =
      host.launcher->launch_and_wait(executable, link_tool_command_line(product, args, mode), dir);
  // Only a failure to start is reported; how the tool ended is not looked at.
  if (!launched.started) host.util->message("Cannot start the link tool: " + launched.error);
  return 1;
}

}  // namespace kivra
