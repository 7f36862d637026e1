// The files around a load, as a user meets them: files of a run that are one
// file, damaged or busy outputs, full disks, signals, exports over their
// source. Each failure is reported with exit 1 and a message naming the file,
// and every file that the failure concerns is left byte for byte as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/cli_fixture.h"

namespace kivra::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a report of count blocks named from S0 upwards, all with the same temperature. For
// example, streams(2, 99) gives S0 and S1, both with "TEMPERATURE 99.5".
std::string streams(int count, int temperature = 25) {
  std::string report;
  for (int i = 0; i < count; ++i) {
    report += "STREAM S" + std::to_string(i) + "\n  TEMPERATURE " + std::to_string(temperature) +
              ".5\n\n";
  }
  return report;
}

// Gives a test a folder with an imported specification and a report of S0, S1 and S2. No load has
// run yet, so a test that needs an existing out.kvo has to call load() first.
class SafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_spec(stream_spec());
    dir_.write("report.txt", streams(3));
  }
  // Replaces the specification through the program's own import. A failed assertion leaves only
  // this helper, so a test that calls it goes on to its next statement.
  void write_spec(const json& spec) {
    dir_.write("spec.json", spec.dump());
    CommandResult r = run_kivra(dir_, "import spec.json spec");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  CommandResult load(const std::string& extra = "") {
    return run_kivra(dir_, "load spec " + extra);
  }
  // Runs a shell command in the folder, the kivra binary as $K.
  CommandResult shell(const std::string& command) {
    // Quoted twice: the binary's path for bash, then the whole script for the shell that system()
    // starts. The redirections stand outside the script, so they catch the output of all its
    // commands.
    std::string script = "K=" + shell_quote(kivra_binary()) + "; " + command;
    std::string cmd = "cd " + shell_quote(dir_.path().string()) + " && bash -c " +
                      shell_quote(script) + " >.sh-out 2>.sh-err";
    int rc = std::system(cmd.c_str());
    // A shell that did not exit normally gives -1, which no real exit status can equal.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir_.file(".sh-out")),
            read_file(dir_.file(".sh-err"))};
  }
  // Lists leftover working files by the marks in their names. It looks only at the folder itself,
  // not into subfolders.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      std::string n = e.path().filename();
      if (n.find(".tmp-") != std::string::npos || n.find(".import-") != std::string::npos) {
        names.push_back(n);
      }
    }
    return names;
  }
  TempDir dir_;
};

TEST_F(SafetyTest, RunWhoseFilesAreOneFileIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(load().exit_code, 0);  // an existing output
  dir_.write("time.rpt", "earlier timings");
  // A hard link has a path of its own that resolves to nothing else, so comparing paths cannot
  // reveal it; the identity of the file has to be compared.
  fs::create_hard_link(dir_.file("report.txt"), dir_.file("report-link.txt"));
  struct Case {
    const char* what;
    const char* output_report;  // "output report" slot; null: run.log
    const char* args;
    const char* kept;  // the file that must stay as it was
    const char* message;
  } cases[] = {
      {"output report is the report", "report.txt", "", "report.txt",
       "the report report.txt and the output report report.txt"},
      {"output report is the report by another spelling", "./sub/../report.txt", "", "report.txt",
       "the report report.txt and the output report ./sub/../report.txt"},
      {"output report is a hard link of the report", "report-link.txt", "", "report.txt",
       "the report report.txt and the output report report-link.txt"},
      {"output report is the specification", "spec.kvo", "", "spec.kvo",
       "the specification spec.kvo and the output report spec.kvo"},
      {"output report is the output object file", "out.kvo", "", "out.kvo",
       "the output report out.kvo and the output object file out.kvo"},
      {"output report is the timing report", "time.rpt", "", "time.rpt",
       "the output report time.rpt and the timing report time.rpt"},
      {"report is the timing report", nullptr, "--report time.rpt", "time.rpt",
       "the report time.rpt and the timing report time.rpt"},
      {"report is the output object file", nullptr, "--report out.kvo", "out.kvo",
       "the report out.kvo and the output object file out.kvo"},
  };
  // The spelling "./sub/../report.txt" resolves only if "sub" exists.
  fs::create_directory(dir_.file("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json spec = stream_spec();
    if (c.output_report) spec["_global_spec_"]["output report"] = c.output_report;
    write_spec(spec);
    // Read after write_spec, because in one case the file to be kept is spec.kvo, which write_spec
    // has just replaced.
    const std::string before = read_file(dir_.file(c.kept));
    const std::string out_before = read_file(dir_.file("out.kvo"));
    CommandResult r = load(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(std::string("Files of the run are one file: ") + c.message),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir_.file(c.kept)), before);
    // Checked in all cases, including those where the clash does not involve the output object
    // file.
    EXPECT_EQ(read_file(dir_.file("out.kvo")), out_before);
  }
}

TEST_F(SafetyTest, DamagedObjectOfTheOutputFailsTheLoadNamingIt) {
  ASSERT_EQ(load().exit_code, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("out.kvo").c_str(), &db), SQLITE_OK);
  // Cuts off the stored JSON of one object while the database itself stays well formed, so the
  // file still opens and the damage shows only when S1 is read.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE objects SET slots = '{\"TEMP' WHERE name = 'S1'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Taken after the change is made and the connection closed, so it is the damaged file that must
  // stay as it is.
  const std::string before = read_file(dir_.file("out.kvo"));
  // The report still holds S1, so this second load adds to the damaged object.
  CommandResult r = load();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("object \"S1\""), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir_.file("out.kvo")), before);
}

TEST_F(SafetyTest, ExportNeverOverwritesItsSourceAndReplacesItsFileWhole) {
  dir_.write("report.txt", streams(100));  // a document larger than the file size limit below
  ASSERT_EQ(load().exit_code, 0);
  fs::create_symlink("out.kvo", dir_.file("out-link.kvo"));
  const std::string before = read_file(dir_.file("out.kvo"));
  // The same file by its plain name, by another spelling and through a symbolic link.
  for (const char* target : {"out.kvo", "./out.kvo", "out-link.kvo"}) {
    CommandResult r = run_kivra(dir_, std::string("export out ") + target);
    EXPECT_EQ(r.exit_code, 1) << target;
    EXPECT_NE(r.err.find("is the object file itself"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir_.file("out.kvo")), before);
  }
  // A disk that fills up while the document is written: the earlier one stays.
  const std::string earlier(8192, 'j');
  dir_.write("doc.json", earlier);
  // The limit makes writes past a small file size fail. An ignored XFSZ stays ignored in the
  // programs the shell starts, so kivra gets a write error to report instead of being killed by
  // the signal.
  CommandResult r = shell("trap '' XFSZ; ulimit -f 1; $K export out doc.json");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("doc.json: cannot be written"), std::string::npos) << r.err;
  EXPECT_TRUE(read_file(dir_.file("doc.json")) == earlier);
  // The unfinished document must not stay behind under a temporary name either.
  EXPECT_TRUE(temporaries().empty());
  // Without the limit the same export succeeds, and the file holds the same document that export
  // prints when no target is given.
  EXPECT_EQ(run_kivra(dir_, "export out doc.json").exit_code, 0);
  EXPECT_EQ(json::parse(read_file(dir_.file("doc.json"))),
            json::parse(run_kivra(dir_, "export out").out));
}

TEST_F(SafetyTest, OutputReportOrTimingReportOnAFullDiskFailsTheLoad) {
  json spec = stream_spec();
  spec["stream_search"]["search flag"] = "bogus";  // an error entry for the output report
  write_spec(spec);
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"run.log", "Cannot write output report file: run.log: No space left on device"},
      {"time.rpt", "cannot write time.rpt: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Both are removed because the first round leaves run.log as a link, and create_symlink fails
    // on a path that exists. Removing a link leaves its target alone.
    for (const char* f : {"run.log", "time.rpt"}) fs::remove(dir_.file(f));
    // Opening /dev/full works, but writes to it fail with "No space left on device", so the error
    // appears only once the report is written.
    fs::create_symlink("/dev/full", dir_.file(c.file));
    CommandResult r = load();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(SafetyTest, ReaderOfTheOutputMakesTheLoadWaitAFewSecondsThenFail) {
  dir_.write("report.txt", streams(30000));
  ASSERT_EQ(load().exit_code, 0);
  // Changed temperatures, 99.5 in place of 25.5, give the second load something new to write.
  dir_.write("report.txt", streams(30000, 99));
  const std::string before = read_file(dir_.file("out.kvo"));
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("out.kvo").c_str(), &reader), SQLITE_OK);
  // BEGIN alone takes no lock. The SELECT takes a shared one, and the open transaction holds it
  // after the query has ended.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM objects;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto start = std::chrono::steady_clock::now();
  CommandResult r = load("--verbose");
  // Bounds the wait: the load has to give up by itself, as the reader lets go only after load()
  // has returned.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // Closing the connection also ends its open transaction.
  sqlite3_close(reader);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Waiting for another process to release out.kvo"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("out.kvo: is in use by another process"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir_.file("out.kvo")), before);
}

TEST_F(SafetyTest, TermAndHangUpStopALoadAndRemoveItsTemporaryFile) {
  // Large enough for the new output to be written early into a temporary file.
  dir_.write("report.txt", streams(60000));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(load().exit_code, 0);
  // The length of an undisturbed load on this machine, from which the deadline below is derived.
  const auto whole = std::chrono::steady_clock::now() - t0;
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    // The output of the previous load would otherwise make the check for a partial output fail.
    fs::remove(dir_.file("out.kvo"));
    // Started directly rather than through run_kivra, so that pid is the kivra process itself and
    // the signal reaches it.
    pid_t pid = fork();
    if (pid == 0) {
      // The child leaves by _exit when something fails, so it does not run the exit handlers of
      // the test program or flush its copied buffers.
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      if (!freopen("/dev/null", "w", stderr)) _exit(127);
      std::string bin = kivra_binary();
      execl(bin.c_str(), bin.c_str(), "load", "spec", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The signal goes once the load is writing its temporary file, so the
    // process has reached the run (its handlers are set) however slowly it
    // starts on a busy machine; a load that ends first is waited for.
    int status = 0;
    bool ended = false;
    // Grows with the speed of the machine: if the whole load took 2 seconds, the limit is 2 * 20 +
    // 30 = 70 seconds.
    auto deadline = std::chrono::steady_clock::now() + whole * 20 + std::chrono::seconds(30);
    while (temporaries().empty() && std::chrono::steady_clock::now() < deadline) {
      // With WNOHANG this returns 0 while the child runs. Once it returns pid the child has been
      // reaped, so it must be neither signalled nor waited for again, which is what the flag
      // prevents.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
      kill(pid, sig);
      waitpid(pid, &status, 0);
    }
    // The program has to catch the signal and exit by itself; a process killed by it could not
    // remove its temporary file.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
    // Stopped (a busy machine may let the run reach its end first): never
    // part of an output, never a temporary file left.
    if (WEXITSTATUS(status) == 1) {
      EXPECT_FALSE(fs::exists(dir_.file("out.kvo")));
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_TRUE(temporaries().empty());
  }
}

TEST_F(SafetyTest, MessagesNameTheFileAndTheReason) {
  // The setup function puts the obstacle in place before the command runs. Reading /dev/zero would
  // never end, and a plain open of a pipe without a writer blocks, so those cases need the kind of
  // file to be checked first.
  struct Case {
    const char* what;
    std::function<void(TempDir&)> setup;
    const char* command;
    const char* message;
  } cases[] = {
      {"output is a folder", [](TempDir& d) { fs::create_directory(d.file("out.kvo")); },
       "load spec", "Cannot open output object file: out.kvo: a folder"},
      {"output is not an object file", [](TempDir& d) { d.write("out.kvo", "plain text"); },
       "load spec", "Cannot open output object file: out.kvo: not a kivra object file"},
      {"output folder missing", [](TempDir&) {}, "load spec --output nodir/out",
       "Cannot create output object file: nodir/out.kvo: cannot be created: no such directory"},
      {"import of a folder", [](TempDir& d) { fs::create_directory(d.file("docs")); },
       "import docs x", "import: docs is a folder"},
      {"import of a device", [](TempDir&) {}, "import /dev/zero x",
       "import: /dev/zero is not a regular file"},
      {"import of a pipe", [](TempDir& d) { mkfifo(d.file("pipe.json").c_str(), 0600); },
       "import pipe.json x", "import: pipe.json is not a regular file"},
      {"report is a device", [](TempDir&) {}, "load spec --report /dev/zero",
       "Cannot open ascii file: /dev/zero: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left a folder or a plain file here; remove_all takes either, and a
    // missing path is no error.
    fs::remove_all(dir_.file("out.kvo"));
    c.setup(dir_);
    CommandResult r = run_kivra(dir_, c.command, 20);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(SafetyTest, OutputLockedByAnotherProcessIsNamedAsInUse) {
  ASSERT_EQ(load().exit_code, 0);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("out.kvo").c_str(), &writer), SQLITE_OK);
  // An exclusive lock keeps out readers as well, so the load already fails when it opens the
  // output. The shared lock in the reader test above lets it get further.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  CommandResult r = load();
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Cannot open output object file: out.kvo: is in use by another process"),
            std::string::npos)
      << r.err;
}

TEST_F(SafetyTest, UnreadableOutputIsOpenedNotCreated) {
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not bind the superuser";
  ASSERT_EQ(load().exit_code, 0);
  // Mode 0200 leaves the owner write access but no read access. The file is there all the same, so
  // the message must speak of opening it, not of creating it.
  ASSERT_EQ(chmod(dir_.file("out.kvo").c_str(), 0200), 0);
  CommandResult r = load();
  // Restored before the checks, so the file is readable again however they turn out.
  chmod(dir_.file("out.kvo").c_str(), 0600);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Cannot open output object file: out.kvo: Permission denied"),
            std::string::npos)
      << r.err;
}

// Reruns: an existing output is added to, and says so; --replace starts from
// an empty output, which replaces the old file only when the load commits.
TEST_F(SafetyTest, RerunAddsToTheOutputAndReplaceStartsFromAnEmptyOne) {
  ASSERT_EQ(load().exit_code, 0);  // S0, S1, S2
  // This report holds S7 alone, so an S0 in the export can come only from the earlier output.
  dir_.write("report.txt", "STREAM S7\n  TEMPERATURE 7.5\n");
  CommandResult r = load();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("its objects are kept and this load added to them"), std::string::npos)
      << r.out;
  json out = json::parse(run_kivra(dir_, "export out").out);
  EXPECT_TRUE(out.contains("S0") && out.contains("S7"));

  r = load("--replace");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("it is replaced by this load's output"), std::string::npos) << r.out;
  out = json::parse(run_kivra(dir_, "export out").out);
  // S0 was still in the old file when this load began, so its absence shows that nothing was
  // carried over.
  EXPECT_FALSE(out.contains("S0"));
  EXPECT_TRUE(out.contains("S7"));
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(SafetyTest, FailedReplacingLoadLeavesTheOldOutputAsItWas) {
  ASSERT_EQ(load().exit_code, 0);
  const std::string before = read_file(dir_.file("out.kvo"));
  json spec = stream_spec();
  spec.erase("_s_all_");  // fails after the output is created: no search list
  write_spec(spec);
  CommandResult r = load("--replace");
  EXPECT_EQ(r.exit_code, 1);
  // The notice about the old output is on standard output, as are the two notices of a rerun.
  EXPECT_NE(r.out.find("it is left as it was"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir_.file("out.kvo")), before);
  EXPECT_TRUE(temporaries().empty());
  // What is at the output's path must be an object file to be replaced.
  dir_.write("out.kvo", "not an object file");
  // With the search list back in the specification, the refusal below is due to the file at the
  // output's path.
  write_spec(stream_spec());
  r = load("--replace");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("not a kivra object file"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir_.file("out.kvo")), "not an object file");
}

}  // namespace
}  // namespace kivra::testing
