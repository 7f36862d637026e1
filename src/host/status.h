// The status window, the wait cursor and the other services of the host's user
// interface, behind narrow interfaces so that the engine runs under fakes.
#ifndef KIVRA_HOST_STATUS_H_
#define KIVRA_HOST_STATUS_H_

#include <string>
#include <string_view>

namespace kivra {

// A progress window with a percentage, numbered message lines (3: stage,
// 4: detail) and a Stop button.
class StatusWindow {
 public:
  virtual ~StatusWindow() = default;
  virtual void init(std::string_view title, std::string_view id1, std::string_view id2) = 0;
  virtual void write(int percent, int line, std::string_view text) = 0;
  virtual void activate_stop_button(int flag) = 0;
  virtual int is_stop_pressed() = 0;
  virtual void close() = 0;
};

// The host's utility services.
class HostUtility {
 public:
  virtual ~HostUtility() = default;
  virtual void process_events() = 0;                // pump pending user-interface events
  virtual void message(std::string_view text) = 0;  // a message shown to the user
  virtual void wait_cursor(int state) = 0;          // 1 begin, 2 restore, 0 end
  // Busy-wait pauses of the classic window; a terminal takes no time for them.
  virtual void pause(long iterations) = 0;
};

// Shows the wait cursor for the life of the scope.
class WaitCursorScope {
 public:
  explicit WaitCursorScope(HostUtility* util) : util_(util) { util_->wait_cursor(1); }
  ~WaitCursorScope() { util_->wait_cursor(0); }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;

 private:
  HostUtility* util_;
};

// Registry values. Empty texts when unset.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual std::string current_version() = 0;
  virtual std::string product_name() = 0;
  virtual std::string install_dir() = 0;
};

}  // namespace kivra

#endif  // KIVRA_HOST_STATUS_H_
