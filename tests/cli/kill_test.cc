// A load killed at any moment leaves the output object file as it was before
// the run (or, once the run has committed, as the whole run left it), and
// openable; a new output is either not there or whole, and the next load
// removes the temporary file the killed one left; the specification is never
// changed by a load.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"

namespace kivra::testing {
namespace {

constexpr const char* kSpec = R"({
  "_global_spec_": {"ascii file": "report.txt", "output report": "run.log", "output object": "out"},
  "_s_all_": {"streams": "stream_search"},
  "stream_search": {
    "search flag": "all",
    "start pattern1": ["MS", "\"STREAM\"", "MS", "#NAME[ALN]", "ANY"],
    "object name": ["_NAME"],
    "search object": ["temperature", "pressure"],
    "slots object": "stream_slots",
    "ITEM MODEL": "STREAM",
    "variable object": "stream_variables"
  },
  "temperature": {"search pattern": ["MS", "\"TEMPERATURE\"", "MS", "#T[N]", "ANY"]},
  "pressure": {"search pattern": ["MS", "\"PRESSURE\"", "MS", "#P[N]", "ANY"]},
  "stream_slots": {"TEMPERATURE": "#T", "PRESSURE": "#P"}
})";

pid_t start_load(const TempDir& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    FILE* devnull = freopen("/dev/null", "w", stderr);
    (void)devnull;
    std::string bin = kivra_binary();
    execl(bin.c_str(), bin.c_str(), "load", "spec", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

std::vector<std::string> temporaries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string name = e.path().filename();
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Loads into an output that exists before the run, or into a new one.
enum class Target { kExisting, kNew };

void kill_loads(Target target) {
  TempDir dir;
  dir.write("spec.json", kSpec);
  ASSERT_EQ(run_kivra(dir, "import spec.json spec").exit_code, 0);
  // Instrumented builds run the load several times slower: a smaller report
  // keeps the test's time alike while the kills still land all over the run.
#ifdef KIVRA_SANITIZED
  constexpr int kStreams = 6000;
#else
  constexpr int kStreams = 40000;
#endif
  std::string report;
  for (int i = 0; i < kStreams; ++i) {
    report += "STREAM S" + std::to_string(i) + "\n  TEMPERATURE " + std::to_string(i % 400) +
              ".5\n  PRESSURE 1.01325\n\n";
  }
  dir.write("report.txt", report);
  // One whole run gives the existing output; a second whole run from there
  // gives what a run that got to its end leaves. Into a new output, a whole
  // run leaves the file the first run made.
  ASSERT_EQ(run_kivra(dir, "load spec").exit_code, 0);
  const std::string before = read_file(dir.file("out.kvo"));
  const std::string spec_before = read_file(dir.file("spec.kvo"));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run_kivra(dir, "load spec").exit_code, 0);
  auto whole = std::chrono::steady_clock::now() - t0;
  const std::string after = target == Target::kNew ? before : read_file(dir.file("out.kvo"));
  const std::string whole_export = run_kivra(dir, "export out").out;
  auto reset_output = [&] {
    if (target == Target::kNew) {
      std::filesystem::remove(dir.file("out.kvo"));
    } else {
      dir.write("out.kvo", before);
    }
  };
  reset_output();

  std::mt19937 rng(12345);
  long max_us = std::chrono::duration_cast<std::chrono::microseconds>(whole).count() + 1;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE("kill " + std::to_string(i));
    pid_t pid = start_load(dir);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % max_us));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (target == Target::kNew && !std::filesystem::exists(dir.file("out.kvo"))) {
      // No file, or (below) the whole one: never a part of the run's output.
    } else {
      CommandResult opened = run_kivra(dir, "export out");
      EXPECT_EQ(opened.exit_code, 0) << opened.err;
      // Opening rolled back whatever the killed commit left half done.
      EXPECT_FALSE(std::filesystem::exists(dir.file("out.kvo-journal")));
      std::string now = read_file(dir.file("out.kvo"));
      EXPECT_TRUE(now == before || now == after || opened.out == whole_export)
          << "output file changed by a killed load";
    }
    EXPECT_EQ(read_file(dir.file("spec.kvo")), spec_before);
    if (target == Target::kNew) {
      // The next load into the target removes what the killed one left.
      reset_output();
      EXPECT_EQ(run_kivra(dir, "load spec").exit_code, 0);
      EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
    }
    reset_output();
  }
}

TEST(KillTest, KilledLoadLeavesAnExistingOutputAsItWas) { kill_loads(Target::kExisting); }

TEST(KillTest, KilledLoadIntoANewOutputLeavesNoFileOrAWholeOneAndNoTemporaryFile) {
  kill_loads(Target::kNew);
}

}  // namespace
}  // namespace kivra::testing
