// Host services for a terminal: the status window on standard error, Ctrl-C
// as the Stop button, messages on standard error, registry values from settings.
#ifndef KIVRA_HOST_TERMINAL_H_
#define KIVRA_HOST_TERMINAL_H_

#include <array>
#include <chrono>
#include <csignal>
#include <string>

#include "host/status.h"

namespace kivra {

// On a terminal, one line redrawn in place: percentage, stage and detail.
// Elsewhere each new stage text is printed once, and details only when verbose.
// What it prints goes through the status output (host/status_output.h):
// written within 100 ms, all of it by close, and on a crash while the window
// is open. While the window is open the first SIGINT, SIGTERM or SIGHUP
// presses Stop (the run then ends as a stopped run does, its new files
// removed); a second one of the same signal ends the process as usual.
class TerminalStatus : public StatusWindow {
 public:
  TerminalStatus();
  void set_verbose(bool verbose) { verbose_ = verbose; }
  // Quiet: nothing is printed (Ctrl-C still presses Stop).
  void set_quiet(bool quiet) { quiet_ = quiet; }
  void init(std::string_view title, std::string_view id1, std::string_view id2) override;
  void write(int percent, int line, std::string_view text) override;
  void activate_stop_button(int flag) override;
  int is_stop_pressed() override;
  void close() override;

 private:
  void redraw();

  bool tty_ = false;
  bool verbose_ = false;
  bool quiet_ = false;
  bool open_ = false;
  int percent_ = 0;
  std::string stage_, detail_, last_printed_stage_;
  std::chrono::steady_clock::time_point last_drawn_{};
  int drawn_percent_ = -1;
  std::array<struct sigaction, 3> previous_{};  // of SIGINT, SIGTERM, SIGHUP
};

// Messages are written at once, after the status lines before them.
class TerminalUtility : public HostUtility {
 public:
  void process_events() override {}
  void message(std::string_view text) override;
  void wait_cursor(int) override {}
  void pause(long) override {}
};

// The version is kivra's own; the product name and installation folder come
// from the settings KIVRA_PRODUCT_NAME and KIVRA_INSTALL_DIR, empty when unset.
class SettingsRegistry : public Registry {
 public:
  std::string current_version() override;
  std::string product_name() override;
  std::string install_dir() override;
};

}  // namespace kivra

#endif  // KIVRA_HOST_TERMINAL_H_
