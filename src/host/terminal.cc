#include "host/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/status_output.h"

namespace kivra {
namespace {

volatile std::sig_atomic_t g_stop_pressed = 0;  // written only by the signal handler
constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
std::array<volatile std::sig_atomic_t, 3> g_signal_seen{};  // one of each, since init

// The first of each signal presses Stop; the second ends the process as
// usual, once what the status window wrote is out.
extern "C" void on_interrupt(int sig) {
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    if (kStopSignals[i] != sig) continue;
    if (g_signal_seen[i] == 0) {
      g_signal_seen[i] = 1;
      g_stop_pressed = 1;
      return;
    }
  }
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  write_status_output_from_signal();
  raise(sig);  // delivered, with the default action, once the handler returns
}

void put(std::string_view text) { put_status_output(text); }

// "[ 42%] " and the text up to its first NUL, on a line of its own.
std::string status_text_line(int percent, std::string_view indent, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "[%3d%%] ", percent);
  std::string line = head;
  line += indent;
  line += text.c_str();
  line += '\n';
  return line;
}

}  // namespace

TerminalStatus::TerminalStatus() : tty_(isatty(STDERR_FILENO) == 1) {}

void TerminalStatus::init(std::string_view title, std::string_view, std::string_view) {
  open_ = true;
  percent_ = 0;
  stage_.clear();
  detail_.clear();
  last_printed_stage_.clear();
  g_stop_pressed = 0;
  for (auto& seen : g_signal_seen) seen = 0;
  last_drawn_ = {};
  drawn_percent_ = -1;
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], nullptr, &previous_[i]);
    // A process started to ignore a signal (a background job, nohup) keeps ignoring it.
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(kStopSignals[i], &sa, nullptr);
  }
  install_status_output_crash_flush();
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
    put(status_text_line(percent, "", stage_));
  } else if (line == 4 && verbose_ && !text.empty()) {
    put(status_text_line(percent, "  ", detail_));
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
  put("\r\x1b[K" + text);
  flush_status_output();  // drawn at most ten times a second: at once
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
  flush_status_output_and_wait();
  remove_status_output_crash_flush();
  for (size_t i = 0; i < kStopSignals.size(); ++i)
    sigaction(kStopSignals[i], &previous_[i], nullptr);
}

void TerminalUtility::message(std::string_view text) {
  std::string line = "kivra: ";
  line += text;
  line += '\n';
  put(line);
  flush_status_output();
}

std::string SettingsRegistry::current_version() { return KIVRA_VERSION; }

static std::string setting(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string SettingsRegistry::product_name() { return setting("KIVRA_PRODUCT_NAME"); }
std::string SettingsRegistry::install_dir() { return setting("KIVRA_INSTALL_DIR"); }

}  // namespace kivra
