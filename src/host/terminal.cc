#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kivra {
namespace {

volatile std::sig_atomic_t g_stop_pressed = 0;  // written only by the signal handler

extern "C" void on_interrupt(int) { g_stop_pressed = 1; }

void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

TerminalStatus::TerminalStatus() : tty_(isatty(STDERR_FILENO) == 1) {}

void TerminalStatus::init(std::string_view title, std::string_view, std::string_view) {
  open_ = true;
  percent_ = 0;
  stage_.clear();
  detail_.clear();
  last_printed_stage_.clear();
  g_stop_pressed = 0;
  last_drawn_ = {};
  drawn_percent_ = -1;
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], nullptr, &previous_[i]);
    // A process started to ignore a signal (a background job, nohup) keeps ignoring it.
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;  // the second signal ends the process
    sigaction(kStopSignals[i], &sa, nullptr);
  }
  if (!tty_ && verbose_ && !quiet_) {
    put(title);
    put("\n");
  }
}

void TerminalStatus::write(int percent, int line, std::string_view text) {
  percent_ = percent;
  if (quiet_) return;
  if (line == 3) stage_.assign(text);
  // The detail is shown only on a terminal or in verbose output.
  if (line == 4 && (tty_ || verbose_)) detail_.assign(text);
  if (tty_) {
    // A run writes its detail line thousands of times a second: the line is
    // redrawn when the stage or the percentage changes, else at most ten
    // times a second.
    auto now = std::chrono::steady_clock::now();
    if (line == 3 || percent != drawn_percent_ ||
        now - last_drawn_ >= std::chrono::milliseconds(100)) {
      last_drawn_ = now;
      drawn_percent_ = percent;
      redraw();
    }
    return;
  }
  if (line == 3 && stage_ != last_printed_stage_) {
    last_printed_stage_ = stage_;
    std::fprintf(stderr, "[%3d%%] %s\n", percent, stage_.c_str());
  } else if (line == 4 && verbose_ && !text.empty()) {
    std::fprintf(stderr, "[%3d%%]   %s\n", percent, detail_.c_str());
  }
}

void TerminalStatus::redraw() {
  std::string text = "[" + std::to_string(percent_) + "%] " + stage_;
  if (!detail_.empty()) text += " - " + detail_;
  // One row of the terminal, so that the carriage return redraws all of it;
  // control characters of report texts would move the cursor.
  struct winsize ws {};
  size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
  if (text.size() > width) text.resize(width);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  put("\r\x1b[K");
  put(text);
}

void TerminalStatus::activate_stop_button(int) {}

int TerminalStatus::is_stop_pressed() { return g_stop_pressed ? 1 : 0; }

void TerminalStatus::close() {
  if (!open_) return;
  open_ = false;
  if (tty_ && !quiet_) {
    redraw();
    put("\n");
  }
  for (size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &previous_[i], nullptr);
}

void TerminalUtility::message(std::string_view text) {
  put("kivra: ");
  put(text);
  put("\n");
}

std::string SettingsRegistry::current_version() { return KIVRA_VERSION; }

static std::string setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string SettingsRegistry::product_name() { return setting("KIVRA_PRODUCT_NAME"); }
std::string SettingsRegistry::install_dir() { return setting("KIVRA_INSTALL_DIR"); }

}  // namespace kivra
