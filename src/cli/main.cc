// The kivra command line.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "host/status_output.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kivra::run_command_line(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    kivra::flush_status_output();  // the status lines of the run come first
    std::cerr << "kivra: not enough memory\n";
  } catch (const std::exception& e) {
    kivra::flush_status_output();
    std::cerr << "kivra: " << e.what() << "\n";
  }
  return kivra::kExitFailed;
}
