// Large stored files. The object list, read in parts by threads with read
// connections of their own: the parts join into the list that one read
// gives, whatever the ids, and a name held twice or a damaged page in any
// part fails the open as a read without parts would, the file left as it
// was. The close of many changed objects, whose rows are encoded in a thread
// while SQLite inserts them: the rows written are those changed, and a
// failed insert stops the thread and leaves the file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/object_file.h"
#include "support/fakes.h"

namespace kivra {
namespace {

using testing::read_file;
using testing::TempDir;

// Large enough for the list to be read in parts.
constexpr int kObjects = 70000;

class LargeObjectFileTest : public ::testing::Test {
 protected:
  std::string path() const { return dir.file("big"); }
  std::string disk() const { return object_file_disk_path(path()); }

  // A file whose rows are made by `sql` (objects "item N", made by SQLite
  // directly: the library would take far longer).
  void make(const std::string& sql, const std::string& name = "big") {
    ASSERT_EQ(files->create(dir.file(name)), 0) << files->last_error();
    ASSERT_EQ(files->close_keep(dir.file(name)), 0) << files->last_error();
    exec(sql, name);
  }
  void exec(const std::string& sql, const std::string& name = "big") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(object_file_disk_path(dir.file(name)).c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_free(message);
    sqlite3_close(db);
  }
  // The first column of `sql`'s rows, as SQLite gives them.
  std::vector<std::string> column(const char* sql) {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_open(disk().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return values;
  }
  std::vector<std::string> stored_names() { return column("SELECT name FROM objects ORDER BY id"); }

  TempDir dir;
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files(ObjectFileOptions{.sync = false});
};

// "item N" for N from `first` to `last`, with the id that `id` gives for N
// (objects named `prefix` N).
std::string items(int first, int last, const std::string& id, const std::string& prefix = "item") {
  return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) +
         " UNION ALL SELECT i + 1 FROM n" + " WHERE i < " + std::to_string(last) +
         ") INSERT INTO objects SELECT " + id + ", '" + prefix +
         " ' || i, '{\"n\":\"' || i || '\"}' FROM n;";
}

// The default file system of SQLite, but for the next database file opened:
// just after SQLite opens it, the file `replacement` is renamed to its path,
// as another process replacing the file while the open opens it would.
class ReplacedOnOpen {
 public:
  ReplacedOnOpen(std::string path, std::string replacement) {
    real_ = sqlite3_vfs_find(nullptr);
    path_ = std::move(path);
    replacement_ = std::move(replacement);
    vfs_ = *real_;
    vfs_.zName = "replaced-on-open";
    vfs_.xOpen = &open_then_replace;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~ReplacedOnOpen() { sqlite3_vfs_unregister(&vfs_); }

 private:
  static int open_then_replace(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                               int* out) {
    const int rc = real_->xOpen(real_, name, file, flags, out);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) != 0 && !replacement_.empty()) {
      std::filesystem::rename(replacement_, path_);
      replacement_.clear();
    }
    return rc;
  }
  // SQLite's own calls need pAppData as it is: the state is kept aside, and
  // outlives the connections that point at the file system.
  static inline sqlite3_vfs* real_ = nullptr;
  static inline std::string path_, replacement_;
  static inline sqlite3_vfs vfs_{};
};

// Every object of the file is found by its name, in id order, with its
// slots, and a new object takes the id after the largest.
TEST_F(LargeObjectFileTest, PartsJoinIntoTheListInIdOrder) {
  struct Case {
    const char* what;
    std::string rows;
  } cases[] = {
      {"ids 1 to N", items(1, kObjects, "i")},
      {"ids spaced, a few far above the rest",
       items(1, kObjects, "i * 3") + items(kObjects + 1, kObjects + 3, "i * 1000000")},
      {"ids below 1 and gaps at the parts' bounds",
       items(1, 50, "i - 60") +
           items(51, kObjects, "CASE WHEN i % 23333 < 40 THEN i + 200000 ELSE i END")},
      {"a write-ahead log", "PRAGMA journal_mode = WAL;" + items(1, kObjects, "i")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(disk());
    make(c.rows);
    const std::vector<std::string> expected = stored_names();
    ASSERT_EQ(files->open(path()), 0) << files->last_error();
    std::vector<std::string> names;
    ASSERT_EQ(files->object_names(path(), names), 0);
    EXPECT_EQ(names, expected);
    for (const std::string& name :
         {expected.front(), expected[expected.size() / 2], expected.back()}) {
      std::string text;
      double number = 0;
      EXPECT_EQ(files->read_slot(path(), name, "n", text, number), kSlotRead) << name;
      EXPECT_EQ("item " + text, name);
    }
    ASSERT_EQ(files->create_object(path(), "new"), 0);
    ASSERT_EQ(files->close_keep(path()), 0) << files->last_error();
    std::vector<std::string> after = stored_names();
    EXPECT_EQ(after.back(), "new");
    after.pop_back();
    EXPECT_EQ(after, expected);
  }
}

// Another connection's change not committed yet is not seen by any part
// (nor can it be committed while the file is open: the open holds its read
// lock until the close).
TEST_F(LargeObjectFileTest, ChangeNotCommittedIsNotSeen) {
  make(items(1, kObjects, "i"));
  const std::vector<std::string> expected = stored_names();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(disk().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "BEGIN IMMEDIATE; UPDATE objects SET name = 'changed' WHERE id IN (3, "
                         "30000, 60000); INSERT INTO objects VALUES (90000, 'added', '{}')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(files->open_read(path()), 0) << files->last_error();
  std::vector<std::string> names;
  ASSERT_EQ(files->object_names(path(), names), 0);
  EXPECT_EQ(names, expected);
  sqlite3_busy_timeout(db, 0);
  EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_BUSY);
  files->close_discard(path());
  EXPECT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Damage in any part refuses the open and names what is wrong; the file
// stays byte for byte as it was.
TEST_F(LargeObjectFileTest, DamageInAnyPartFailsTheOpen) {
  struct Case {
    const char* what;
    std::string change;  // SQL, or "" for a page overwritten near the end
    std::string error;
  } cases[] = {
      {"a name twice in the first part and a later one",
       "UPDATE objects SET name = 'item 3' WHERE id = 60000",
       ": damaged object file: the object name \"item 3\" is found twice"},
      {"a name twice in the later parts", "UPDATE objects SET name = 'item 30000' WHERE id = 60000",
       ": damaged object file: the object name \"item 30000\" is found twice"},
      {"a page of the last part overwritten", "", ": cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(disk());
    make(items(1, kObjects, "i"));
    if (!c.change.empty()) {
      exec(c.change);
    } else {
      const auto size = std::filesystem::file_size(disk());
      std::FILE* f = std::fopen(disk().c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      std::fseek(f, static_cast<long>(size - size / 8), SEEK_SET);
      const std::string junk(4096, '\xff');
      std::fwrite(junk.data(), 1, junk.size(), f);
      std::fclose(f);
    }
    const std::string before = read_file(disk());
    EXPECT_NE(files->open(path()), 0);
    EXPECT_NE(files->last_error().find(disk() + c.error), std::string::npos) << files->last_error();
    EXPECT_FALSE(files->is_open(path()));
    EXPECT_EQ(read_file(disk()), before);
  }
}

// Every fifth object written (a slot changed or added), every seventh of
// those deleted, objects added: the rows are those of the working copy.
// With an insert refused midway (by a trigger), the close fails and the file
// stays byte for byte as it was.
TEST_F(LargeObjectFileTest, CloseOfManyChangedObjects) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "an insert refused" : "every insert made");
    std::filesystem::remove(disk());
    make(items(1, kObjects, "i"));
    if (refused) {
      exec(
          "CREATE TRIGGER refuse BEFORE INSERT ON objects WHEN NEW.id = 50000"
          " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    const std::string before = read_file(disk());
    ASSERT_EQ(files->open(path()), 0) << files->last_error();
    for (int i = 5; i <= kObjects; i += 5) {
      const std::string object = "item " + std::to_string(i);
      if (i % 35 == 0) {
        ASSERT_EQ(files->delete_object(path(), object), 0);
      } else {
        ASSERT_EQ(files->write_slot(path(), object, i % 2 ? "n" : "m", 'c', "w", 0), 0);
      }
    }
    for (int i = 0; i < 3000; ++i)
      ASSERT_EQ(files->write_slot(path(), "new " + std::to_string(i), "n", 'c', "x", 0), 0);
    if (refused) {
      EXPECT_NE(files->close_keep(path()), 0);
      EXPECT_NE(files->last_error().find("refused"), std::string::npos) << files->last_error();
      EXPECT_EQ(read_file(disk()), before);
      continue;
    }
    ASSERT_EQ(files->close_keep(path()), 0) << files->last_error();
    std::vector<std::string> expected;
    for (int i = 1; i <= kObjects; ++i) {
      const std::string n = std::to_string(i);
      if (i % 35 == 0) continue;
      if (i % 5 != 0) {
        expected.push_back("item " + n + R"({"n":")" + n + R"("})");
      } else if (i % 2) {
        expected.push_back("item " + n + R"({"n":"w"})");
      } else {
        expected.push_back("item " + n + R"({"n":")" + n + R"(","m":"w"})");
      }
    }
    for (int i = 0; i < 3000; ++i) expected.push_back("new " + std::to_string(i) + R"({"n":"x"})");
    EXPECT_EQ(column("SELECT name || slots FROM objects ORDER BY id"), expected);
  }
}

// Former bugs.

// The file opened was told from one put at its path by what the path named
// after the open: a file replaced just then passed for the file opened, and
// its upper parts were read into the list of the other (an export of it then
// mixed the two files); a close for update failed without saying why.
TEST_F(LargeObjectFileTest, FileReplacedWhileTheOpenOpensItIsNotTakenForIt) {
  const std::string other = object_file_disk_path(dir.file("other"));
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "open for update" : "open for reading");
    std::filesystem::remove(disk());
    make(items(1, kObjects, "i"));
    const std::vector<std::string> expected = stored_names();
    make(items(1, kObjects, "i", "other"), "other");
    const std::string theirs = read_file(other);
    ReplacedOnOpen replaced(disk(), other);
    ASSERT_EQ(update ? files->open(path()) : files->open_read(path()), 0) << files->last_error();
    std::vector<std::string> names;
    ASSERT_EQ(files->object_names(path(), names), 0);
    EXPECT_EQ(names, expected);
    if (update) {
      ASSERT_EQ(files->create_object(path(), "new"), 0);
      EXPECT_NE(files->close_keep(path()), 0);
      EXPECT_NE(files->last_error().find(disk() + ": the file was replaced by another process"),
                std::string::npos)
          << files->last_error();
    } else {
      files->close_discard(path());
    }
    EXPECT_EQ(read_file(disk()), theirs);
  }
}

}  // namespace
}  // namespace kivra
