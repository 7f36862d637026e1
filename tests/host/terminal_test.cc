#include "host/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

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
  // What has reached the file so far; the capture goes on.
  std::string so_far() const { return testing::read_file(path_); }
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

// The lines come out in the order they were written, whether through the
// window or as messages, each once.
TEST(TerminalStatus, MessagesComeAfterTheStatusLinesBeforeThem) {
  testing::TempDir dir;
  StderrCapture capture(dir);
  TerminalStatus status;
  TerminalUtility util;
  status.init("t", "a", "b");
  status.write(5, 3, "Reading the report");
  util.message("a note");
  for (int i = 0; i < 3000; ++i) status.write(50, 3, "Processing stream S" + std::to_string(i));
  util.message("another note");
  status.write(95, 3, "Completed loading data");
  status.close();
  std::string want = "[  5%] Reading the report\nkivra: a note\n";
  for (int i = 0; i < 3000; ++i) want += "[ 50%] Processing stream S" + std::to_string(i) + "\n";
  want += "kivra: another note\n[ 95%] Completed loading data\n";
  EXPECT_EQ(capture.text(), want);
}

// A line written before a long stretch without any is not held back for it.
TEST(TerminalStatus, LineAppearsWithoutWaitingForTheNext) {
  testing::TempDir dir;
  StderrCapture capture(dir);
  TerminalStatus status;
  status.init("t", "a", "b");
  status.write(5, 3, "Reading the report");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (capture.so_far().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(capture.so_far(), "[  5%] Reading the report\n");
  status.close();
  EXPECT_EQ(capture.text(), "[  5%] Reading the report\n");
}

// A process that dies while the window is open has written its status lines
// first: on a crash, and on the second interrupt.
TEST(TerminalStatusDeathTest, StatusLinesAreWrittenBeforeTheProcessDies) {
  struct Case {
    const char* what;
    void (*end)();
  } cases[] = {
      {"abort", [] { std::abort(); }},
      {"a segmentation fault", [] { std::raise(SIGSEGV); }},
      {"a second interrupt",
       [] {
         std::raise(SIGINT);
         std::raise(SIGINT);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          TerminalStatus status;
          status.init("t", "a", "b");
          status.write(5, 3, "Reading the report");
          status.write(6, 3, "Reading the report again");
          c.end();
          std::exit(0);  // not reached
        },
        "Reading the report\n.*Reading the report again")
        << c.what;
  }
}

TEST(SettingsRegistry, VersionIsKivrasOwn) {
  SettingsRegistry registry;
  EXPECT_EQ(registry.current_version(), KIVRA_VERSION);
}

}  // namespace
}  // namespace kivra
