#include "host/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "support/fakes.h"

namespace kivra {
namespace {

// Captures what the status window writes on standard error (not a terminal here).
class StderrCapture {
 public:
  explicit StderrCapture(const testing::TempDir& dir) : path_(dir.file("stderr.txt")) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    FILE* f = std::fopen(path_.c_str(), "w");
    dup2(fileno(f), STDERR_FILENO);
    std::fclose(f);
  }
  std::string text() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    return testing::read_file(path_);
  }

 private:
  std::string path_;
  int saved_;
};

TEST(TerminalStatus, PrintsEachNewStageOnceAndDetailsOnlyWhenVerbose) {
  for (bool verbose : {false, true}) {
    testing::TempDir dir;
    StderrCapture capture(dir);
    TerminalStatus status;
    status.set_verbose(verbose);
    status.init("Load Simulator Data", "RDM_TEV", "RDM_REPORT");
    status.write(5, 3, "Loading data relating to STREAM models");
    status.write(5, 4, "Starting data search");
    status.write(23, 3, "Loading data relating to STREAM models");
    status.write(95, 3, "Completed loading data");
    status.close();
    std::string want = verbose ? "Load Simulator Data\n"
                                 "[  5%] Loading data relating to STREAM models\n"
                                 "[  5%]   Starting data search\n"
                                 "[ 95%] Completed loading data\n"
                               : "[  5%] Loading data relating to STREAM models\n"
                                 "[ 95%] Completed loading data\n";
    EXPECT_EQ(capture.text(), want) << "verbose " << verbose;
  }
}

TEST(TerminalStatus, InterruptPressesStopWhileTheWindowIsOpen) {
  TerminalStatus status;
  status.init("t", "a", "b");
  EXPECT_EQ(status.is_stop_pressed(), 0);
  std::raise(SIGINT);
  EXPECT_EQ(status.is_stop_pressed(), 1);
  status.close();
  // A new window starts with Stop released.
  status.init("t", "a", "b");
  EXPECT_EQ(status.is_stop_pressed(), 0);
  status.close();
}

TEST(SettingsRegistry, VersionIsKivrasOwn) {
  SettingsRegistry registry;
  EXPECT_EQ(registry.current_version(), KIVRA_VERSION);
}

}  // namespace
}  // namespace kivra
