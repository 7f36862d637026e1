// What the object files do when the world around a run changes: another
// process reads, creates or replaces the file, an object of it is damaged, its
// ids are used up, or a killed process left temporary files behind. In every
// case no write is lost without a failure, and a file that is not written is
// left byte for byte as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "host/object_file.h"
#include "support/fakes.h"

namespace kivra {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Each test works in a directory of its own. It changes files through the library under test, and
// plays the other process by reaching the same files directly, with SQLite or file system calls.
class ObjectFileSafetyTest : public ::testing::Test {
 public:
  static ObjectFileOptions options() {
    ObjectFileOptions o;
    o.sync = false;
    // Limits the wait for a lock to 300 ms, on which the test of a keep blocked by a reader
    // relies.
    o.lock_wait_ms = 300;
    return o;
  }
  ObjectFileSafetyTest() : files(make_sqlite_object_files(options())) {}

  std::string path(std::string_view name) const { return dir.file(name); }
  // The library derives the file's real name from the path: "a" is stored as a.kvo, the name that
  // the directory checks below expect.
  std::string disk(std::string_view name) const { return object_file_disk_path(path(name)); }

  // Creates and keeps a file whose objects each hold the slot "v" = their name.
  void make(std::string_view name, const std::vector<std::string>& objects) {
    ASSERT_EQ(files->create(path(name)), 0) << files->last_error();
    for (const std::string& o : objects) {
      // With the number 0 the slot takes the short form, so object "bad" holds {"v":"bad"}. The
      // tests with damaged rows build on that text.
      ASSERT_EQ(files->write_slot(path(name), o, "v", 'c', o, 0), 0);
    }
    ASSERT_EQ(files->close_keep(path(name)), 0) << files->last_error();
  }
  // Edits the file over a connection of its own, unseen by the library. The connection is closed
  // before returning, so it holds no lock when the library next opens the file.
  void sql(std::string_view name, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(disk(name).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::vector<std::string> names_in(std::string_view name) {
    std::vector<std::string> names;
    // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_EQ(files->open_read(path(name)), 0) << files->last_error();
    files->object_names(path(name), names);
    files->close_discard(path(name));
    return names;
  }
  std::vector<std::string> dir_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // A directory is listed in no particular order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool error_has(std::string_view text) const {
    return files->last_error().find(text) != std::string::npos;
  }

  // Members are destroyed in reverse order, so the object files go before the directory that holds
  // them.
  TempDir dir;
  std::unique_ptr<ObjectFiles> files;
};

// A process id that no process has: a child that has ended and been reaped.
pid_t gone_pid() {
  pid_t pid = fork();
  // _exit ends the child at once, without running the exit handlers or flushing the output buffers
  // it inherited from the test.
  if (pid == 0) _exit(0);
  // Until it is reaped, an ended child still occupies its process id and would look alive.
  waitpid(pid, nullptr, 0);
  return pid;
}

// The id is 2^63 - 1, the largest SQLite can store, so no higher one is left for a new object.
// Opening for update fails right away, before the run can make writes that could not be kept.
TEST_F(ObjectFileSafetyTest, FileHoldingTheLargestIdIsRefusedForUpdateAndLeftByteForByte) {
  make("a", {"first", "last"});
  sql("a", "UPDATE objects SET id = 9223372036854775807 WHERE name = 'last'");
  // Taken after the change by SQL, so the comparison covers only what the library does.
  const std::string before = read_file(disk("a"));
  EXPECT_NE(files->open(path("a")), 0);
  EXPECT_TRUE(error_has("largest object id")) << files->last_error();
  EXPECT_EQ(read_file(disk("a")), before);
  // Reading it is harmless.
  EXPECT_EQ(names_in("a"), (std::vector<std::string>{"first", "last"}));
}

// One write that fails on a damaged row makes the whole keep fail, and the good write made in the
// same run is dropped with it. A run is kept complete or not at all.
TEST_F(ObjectFileSafetyTest, WriteToADamagedObjectFailsTheKeepAndLeavesTheFile) {
  make("a", {"good", "bad"});
  sql("a", "UPDATE objects SET slots = '{\"v\":' WHERE name = 'bad'");
  const std::string before = read_file(disk("a"));
  struct Case {
    const char* what;
    std::function<int(ObjectFiles&, const std::string&)> write;
  } cases[] = {
      {"write_slot", [](ObjectFiles& f,
                        const std::string& p) { return f.write_slot(p, "bad", "w", 'c', "1", 0); }},
      {"add_member",
       [](ObjectFiles& f, const std::string& p) { return f.add_member(p, "bad", "m"); }},
      {"delete_slot",
       [](ObjectFiles& f, const std::string& p) { return f.delete_slot(p, "bad", "v"); }},
  };
  // The cases share one file. That works because each failed keep leaves it unchanged and also
  // ends the run, so the next open succeeds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(files->open(path("a")), 0) << files->last_error();
    EXPECT_EQ(files->write_slot(path("a"), "good", "w", 'c', "2", 0), 0);
    EXPECT_NE(c.write(*files, path("a")), 0);
    EXPECT_NE(files->close_keep(path("a")), 0);
    EXPECT_TRUE(error_has("object \"bad\"")) << files->last_error();
    EXPECT_EQ(read_file(disk("a")), before);
  }
  // Reading the damaged object writes nothing: the run's other writes are kept.
  ASSERT_EQ(files->open(path("a")), 0);
  std::string text;
  double number;
  // The read reports its own failure code but does not mark the run as failed, unlike the writes
  // above.
  EXPECT_EQ(files->read_slot(path("a"), "bad", "v", text, number), kSlotReadFailed);
  EXPECT_EQ(files->write_slot(path("a"), "good", "w", 'c', "2", 0), 0);
  EXPECT_EQ(files->close_keep(path("a")), 0) << files->last_error();
}

// A write of what a damaged row holds before its damage is found in place,
// without the rest of the row being read: the keep reads that rest, and
// fails as the write would have.
TEST_F(ObjectFileSafetyTest, RewriteOfWhatADamagedRowStartsWithFailsTheKeep) {
  make("a", {"good", "bad"});
  // All three begin with the very slot that make() wrote. After it comes a column cut short, the
  // same name again at once, or the same name after another slot.
  const char* damage[] = {R"({"v":"bad","w":)", R"({"v":"bad","v":"bad"})",
                          R"({"v":"bad","w":"x","v":"y"})"};
  for (const char* slots : damage) {
    SCOPED_TRACE(slots);
    sql("a", std::string("UPDATE objects SET slots = '") + slots + "' WHERE name = 'bad'");
    const std::string before = read_file(disk("a"));
    // The second write of the same slot meets an object that was already written in this run, and
    // the keep must still find the damage.
    for (int writes : {1, 2}) {
      ASSERT_EQ(files->open(path("a")), 0) << files->last_error();
      EXPECT_EQ(files->write_slot(path("a"), "good", "w", 'c', "2", 0), 0);
      // The result is not checked, since the write may succeed: the damage lies behind the part it
      // looks at. What counts is that the keep fails.
      files->write_slot(path("a"), "bad", "v", 'c', "bad", 0);
      if (writes == 2) files->write_slot(path("a"), "bad", "v", 'c', "bad", 0);
      EXPECT_NE(files->close_keep(path("a")), 0);
      EXPECT_TRUE(error_has("object \"bad\"")) << files->last_error();
      EXPECT_EQ(read_file(disk("a")), before);
    }
  }
}

TEST_F(ObjectFileSafetyTest, OfTwoRunsCreatingOneFileTheSecondToKeepFails) {
  // Both settings must give the same outcome. With 2, the three objects that each run writes go
  // beyond the value set.
  for (size_t early : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE("early writing from " + std::to_string(early));
    // Neither run may find a file when it starts. In the first round there is nothing to remove,
    // which is not an error.
    fs::remove(disk("a"));
    ObjectFileOptions o = options();
    o.early_writing_from = early;
    auto first = make_sqlite_object_files(o), second = make_sqlite_object_files(o);
    ASSERT_EQ(first->create(path("a")), 0);
    ASSERT_EQ(second->create(path("a")), 0);
    for (const char* name : {"x", "y", "z"}) {
      first->write_slot(path("a"), std::string("first-") + name, "v", 'c', "1", 0);
      second->write_slot(path("a"), std::string("second-") + name, "v", 'c', "2", 0);
    }
    // The order of the keeps decides, not that of the creates: the second run keeps first and
    // wins.
    ASSERT_EQ(second->close_keep(path("a")), 0) << second->last_error();
    EXPECT_NE(first->close_keep(path("a")), 0);
    EXPECT_NE(first->last_error().find("another process created this file"), std::string::npos)
        << first->last_error();
    EXPECT_EQ(names_in("a"), (std::vector<std::string>{"second-x", "second-y", "second-z"}));
    // The failed run must not leave a temporary file of its own behind either.
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"a.kvo"});
  }
}

TEST_F(ObjectFileSafetyTest, KeepWaitsABoundedTimeForAReaderAndLeavesTheFile) {
  make("a", {"old"});
  const std::string before = read_file(disk("a"));
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(disk("a").c_str(), &reader), SQLITE_OK);
  // BEGIN alone takes no lock. The SELECT takes the shared one, and the open transaction holds it
  // until the connection is closed.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM objects;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::vector<std::string> notices;
  files->set_wait_notice([&](std::string_view text) { notices.emplace_back(text); });
  ASSERT_EQ(files->open(path("a")), 0) << files->last_error();
  // More than the page cache holds: a change spilled to the file mid-commit
  // used to wait for the reader at every spill.
  const std::string text(1000, 'x');
  // About 20 MB of text in all.
  for (int i = 0; i < 20000; ++i) {
    files->write_slot(path("a"), "item" + std::to_string(i), "v", 'c', text, 0);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(files->close_keep(path("a")), 0);
  // Far above the 300 ms limit, which leaves room for slow machines but still catches a wait
  // repeated many times over.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(error_has(disk("a") + ": is in use by another process")) << files->last_error();
  // Exactly one notice, however often the lock is tried again during the wait.
  EXPECT_EQ(notices,
            std::vector<std::string>{"Waiting for another process to release " + disk("a")});
  // Closed before the file is read. On POSIX systems, closing any descriptor of a file drops the
  // process's locks on it, so a plain read could release the reader's lock.
  sqlite3_close(reader);
  EXPECT_EQ(read_file(disk("a")), before);
  // A journal left here could make the next process to open the file roll it back.
  EXPECT_FALSE(fs::exists(disk("a") + "-journal"));
}

TEST_F(ObjectFileSafetyTest, FileReplacedOrRemovedDuringTheRunIsNotWritten) {
  struct Case {
    const char* what;
    // Runs between the open and the keep, when the run already has a write waiting.
    std::function<void(ObjectFileSafetyTest&)> meanwhile;
    const char* message;
  } cases[] = {
      {"replaced",
       [](ObjectFileSafetyTest& t) {
         t.make("other", {"theirs"});
         // The rename puts a different file under the same name, while the run still has the old
         // one open. Only a check that the name still leads to the opened file can tell.
         fs::rename(t.disk("other"), t.disk("a"));
       },
       "the file was replaced by another process"},
      {"removed", [](ObjectFileSafetyTest& t) { fs::remove(t.disk("a")); },
       "the file was removed by another process"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(disk("a"));
    make("a", {"old"});
    ASSERT_EQ(files->open(path("a")), 0);
    files->write_slot(path("a"), "mine", "v", 'c', "1", 0);
    c.meanwhile(*this);
    // An empty string stands for a missing file, so the last check also shows that a removed file
    // is not created again.
    const std::string now = fs::exists(disk("a")) ? read_file(disk("a")) : "";
    EXPECT_NE(files->close_keep(path("a")), 0);
    EXPECT_TRUE(error_has(c.message)) << files->last_error();
    EXPECT_EQ(fs::exists(disk("a")) ? read_file(disk("a")) : "", now);
  }
}

TEST_F(ObjectFileSafetyTest, TemporariesOfGoneProcessesAreRemovedByTheNextWriteOfTheTarget) {
  const std::string dead = std::to_string(gone_pid());
  // The parent of the test process is still running, so its id belongs to a live process.
  const std::string live = std::to_string(getppid());
  const std::vector<std::string> stale = {"a.kvo.tmp-" + dead + "-0123abcd",
                                          "a.import-" + dead + "-0123abcd.kvo"};
  // Each name misses one condition: its process is alive, it belongs to target b, it has no
  // numeric process id, or it only resembles the pattern.
  const std::vector<std::string> kept = {"a.kvo.tmp-" + live + "-0123abcd",
                                         "b.kvo.tmp-" + dead + "-1", "a.kvo.tmp-x-1",
                                         "a.kvo.tmpfile"};
  struct Case {
    const char* what;
    std::function<void(ObjectFileSafetyTest&)> before, write;
  } cases[] = {
      {"create", [](ObjectFileSafetyTest&) {}, [](ObjectFileSafetyTest& t) { t.make("a", {"x"}); }},
      {"open for update", [](ObjectFileSafetyTest& t) { t.make("a", {"x"}); },
       [](ObjectFileSafetyTest& t) {
         ASSERT_EQ(t.files->open(t.path("a")), 0) << t.files->last_error();
         t.files->close_discard(t.path("a"));
       }},
      {"copy", [](ObjectFileSafetyTest& t) { t.make("src", {"x"}); },
       [](ObjectFileSafetyTest& t) {
         ASSERT_EQ(t.files->copy_file(t.path("src"), t.path("a")), 0) << t.files->last_error();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    // The setup comes before the leftovers are placed, because make() may itself write the target
    // and would already remove them.
    c.before(*this);
    for (const std::string& name : stale) dir.write(name, "left by a killed process");
    for (const std::string& name : kept) dir.write(name, "not stale");
    c.write(*this);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  }
}

}  // namespace
}  // namespace kivra
