// Starting another program and waiting for it to end.
#ifndef KIVRA_HOST_PROCESS_LAUNCH_H_
#define KIVRA_HOST_PROCESS_LAUNCH_H_

#include <string>

namespace kivra {

struct LaunchResult {
  bool started = false;
  int exit_code = -1;  // the program's exit status; -1 when it ended by a signal
  std::string error;   // why it was not started
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `executable` in `directory` with the arguments of `command_line`
  // (split as host/command_line.h says; the first is the program's own
  // name), without a shell, and waits until it ends.
  virtual LaunchResult launch_and_wait(const std::string& executable,
                                       const std::string& command_line,
                                       const std::string& directory) = 0;
};

// Starts programs as processes of their own.
class SystemProcessLauncher : public ProcessLauncher {
 public:
  LaunchResult launch_and_wait(const std::string& executable, const std::string& command_line,
                               const std::string& directory) override;
};

}  // namespace kivra

#endif  // KIVRA_HOST_PROCESS_LAUNCH_H_
