#include "host/process_launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/command_line.h"
#include "host/status_output.h"

namespace kivra {
namespace {

// Waits for `pid`, through interruptions.
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the errno the child sent before it ended, if it could not start the
// program; 0 when the program started (the pipe closed on exec).
int child_error(int fd) {
  int error = 0;
  ssize_t n;
  do {
    n = read(fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

LaunchResult SystemProcessLauncher::launch_and_wait(const std::string& executable,
                                                    const std::string& command_line,
                                                    const std::string& directory) {
  LaunchResult result;
  std::vector<std::string> args = split_command_line(command_line);
  if (args.empty()) args.push_back(executable);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  // The program writes on our standard error after what is written there.
  flush_status_output();
  // Only async-signal-safe calls between fork and exec: other threads may
  // hold locks.
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The errno of a failed change of directory is sent negated.
    int error = 0;
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      error = -errno;
    } else {
      execv(executable.c_str(), argv.data());
      error = errno;
    }
    ssize_t ignored = write(fds[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    result.error = std::strerror(errno);
    close(fds[0]);
    return result;
  }
  int error = child_error(fds[0]);
  close(fds[0]);
  result.exit_code = wait_for(pid);
  if (error != 0) {
    result.error = error < 0 ? "cannot enter " + directory + ": " + std::strerror(-error)
                             : executable + ": " + std::strerror(error);
    result.exit_code = -1;
    return result;
  }
  result.started = true;
  return result;
}

}  // namespace kivra
