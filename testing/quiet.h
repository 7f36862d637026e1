// Host services for runs that nobody watches (benchmarks, fuzzing, batch
// tools): the status window shows nothing, Stop is never pressed, messages
// are dropped, and the registry knows only a fixed version.
#ifndef KIVRA_TESTING_QUIET_H_
#define KIVRA_TESTING_QUIET_H_

#include <string>
#include <utility>

#include "host/status.h"

namespace kivra {

class QuietStatus : public StatusWindow {
 public:
  void init(std::string_view, std::string_view, std::string_view) override {}
  void write(int, int, std::string_view) override {}
  void activate_stop_button(int) override {}
  int is_stop_pressed() override { return 0; }
  void close() override {}
};

class QuietUtility : public HostUtility {
 public:
  void process_events() override {}
  void message(std::string_view) override {}
  void wait_cursor(int) override {}
  void pause(long) override {}
};

class FixedVersionRegistry : public Registry {
 public:
  explicit FixedVersionRegistry(std::string version) : version_(std::move(version)) {}
  std::string current_version() override { return version_; }
  std::string product_name() override { return ""; }
  std::string install_dir() override { return ""; }

 private:
  std::string version_;
};

}  // namespace kivra

#endif  // KIVRA_TESTING_QUIET_H_
