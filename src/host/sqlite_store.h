// The disk side of the object-file library: object files as SQLite
// databases. Internal to the library; docs/object-file.md describes the schema.
#ifndef KIVRA_HOST_SQLITE_STORE_H_
#define KIVRA_HOST_SQLITE_STORE_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/object_file_memory.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kivra::objfile {

class ListReaders;

inline constexpr int32_t kApplicationId = 0x4B56524F;  // "KVRO"
// The schema written. Files of version 1 (a table of slot rows) are read
// alike and rewritten as version 2 by their first close with keep that
// changes them; docs/object-file.md describes both.
inline constexpr int32_t kSchemaVersion = 2;
inline constexpr int32_t kOldestSchemaVersion = 1;

// How long a commit waits for another process to let go of the file, and
// whom it tells that it waits.
struct LockWait {
  int limit_ms = 5000;
  std::function<void(std::string_view)> notice;  // may be empty
};

// An open connection to an existing object file. From open until commit() or
// rollback() one transaction is held: the file keeps the state it had at the
// open for every read, and nothing reaches the disk before commit().
class SqliteStore {
 public:
  // Opens and checks `disk_path`. Never writes to a file that is not a kivra
  // object file. `sync` false skips the flushes to disk (tests, fuzzing).
  static std::unique_ptr<SqliteStore> open(const std::string& disk_path, bool writable, bool sync,
                                           std::string& error);
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // Reads the ids and names of the objects into `file` (slots stay on disk
  // until load_slots); a name found twice is refused as damage.
  bool read_objects(FileCopy& file, std::string& error);
  // Reads the slots of one stored object.
  bool load_slots(Object& object, std::string& error);

  // What a write does to a stored object whose slots are not loaded.
  enum class RowWrite {
    kUnchanged,  // the object stays as stored: nothing to load or to write
    kChanges,    // the slots are to be loaded and the write made in memory
    kFailed,     // the row cannot be read: `error` says why
  };
  // Compares a write of `slot` holding `text` and `number` (as write_slot
  // 'c' stores them; an added member holds "" and 0) into `object`, stored
  // and not loaded, with the object's row in place, from where the object's
  // earlier writes left off: a rerun of a load writes each object's slots in
  // the order they are stored, with the values they hold. kUnchanged when the
  // row holds just that slot there, written as this library writes it; the
  // first write that differs gives kChanges, and so does every write once
  // most rows compared have differed.
  RowWrite check_write(Object& object, std::string_view slot, std::string_view text, double number,
                       std::string& error);
  // Reads the rest of each row that check_write compared only in part, for
  // the damage that loading the object would have found (then false, with
  // `error` naming the object, as load_slots does).
  bool check_rest_of_rows(std::string& error);
  // Writes the changes recorded in `file` and commits them in one transaction.
  // Another process that holds the file (a reader's transaction, another
  // writer) is waited for at most `wait.limit_ms`, `wait.notice` told once
  // what is waited for; then the commit fails and the file is as it was. A
  // file that another process replaced or removed since the open is not
  // written.
  bool commit(FileCopy& file, const LockWait& wait, std::string& error);
  void rollback();
  // Copies the whole file as it was at the open into a new file at
  // `destination` (which must not exist).
  bool copy_to(const std::string& destination, std::string& error);

 private:
  SqliteStore() = default;
  void remove_stale_journal();
  bool begin_and_check(std::string& error);
  bool prepare(std::string& error);
  bool load_old_slots(Object& object, std::string& error);
  int64_t make_room_for_objects(FileCopy& file);
  std::unique_ptr<ListReaders> start_list_readers(int64_t largest) const;
  int read_list(FileCopy& file, const char* sql, int64_t bound, std::vector<uint32_t>& hashes);
  // Puts the cursor on the row of `object` and gives its slots column, valid
  // until the cursor moves; false, with `error` set, when the row cannot be read.
  bool row_of(const Object& object, std::string_view& column, std::string& error);
  int move_cursor(int64_t id);
  void end_cursor();
  // The part of the row of the object on the cursor that check_write has not
  // compared yet is copied before the cursor leaves the row.
  void leave_row();
  // Drops what check_write knows of `object`, whose slots are being read.
  void forget_check(Object& object);
  bool write_changes(FileCopy& file, std::string& error);
  bool upgrade(FileCopy& file, std::string& error);
  bool damaged(const Object& object, const std::string& what, std::string& error) const;
  bool still_the_opened_file(std::string& error) const;
  bool write_and_commit(FileCopy& file, std::string& error);

  sqlite3* db_ = nullptr;
  std::string disk_path_;
  bool sync_ = true;
  bool in_transaction_ = false;
  int32_t version_ = kSchemaVersion;
  dev_t device_ = 0;  // the file opened, to tell it from one put at its path since
  ino_t inode_ = 0;
  sqlite3_stmt* load_ = nullptr;  // the slots of one object (version 2: a cursor over the rows)
  bool cursor_on_row_ = false;    // version 2: load_ stands on the row of cursor_id_
  int64_t cursor_id_ = 0;
  sqlite3_stmt* delete_ = nullptr;  // one object (version 2)
  // The objects check_write compares, with what is left of their rows to
  // compare: the object on the cursor's row in place, the others in copies
  // taken when the cursor moved on. A checked object found in neither has
  // been compared to the end of its row.
  Object* on_row_ = nullptr;
  std::string_view row_rest_;
  struct RowRest {
    std::string bytes;
    std::string_view rest;  // into bytes
  };
  std::unordered_map<const Object*, RowRest> rests_;
  std::string scratch_;  // check_write's
  // Rows check_write compared to their end, and rows whose objects were
  // loaded after all: once most rows are, rows are no longer compared.
  static constexpr size_t kTrialRows = 256;
  // The object list of a file of this many objects or more is read in
  // kListParts parts at once, the first one by this connection.
  static constexpr int64_t kListPartsFrom = 65536;
  static constexpr int64_t kListParts = 3;
  size_t rows_whole_ = 0;
  size_t rows_missed_ = 0;
};

// Opens a new database file for writing, creating it.
sqlite3* open_new_database(const std::string& path, std::string& error);

// Whether install_file may put its file where a file exists.
enum class Install { kReplace, kOnlyIfAbsent };

// Moves a finished temporary file to `disk_path`, flushing it first when
// `sync`: over an existing file (kReplace), or only where no file exists at
// that moment (kOnlyIfAbsent: a file another process put there meanwhile is
// kept). The temporary file is removed when that fails.
bool install_file(const std::string& tmp, const std::string& disk_path, Install how, bool sync,
                  std::string& error);

// Flushes a file (or a directory) to the disk, as far as it can be opened.
void sync_path(const std::string& path, bool directory);

// "PATH: WHAT: the connection's last error".
std::string db_error(sqlite3* db, std::string_view path, std::string_view what);

// Checks that `disk_path` is a kivra object file that opens; reads only.
bool check_object_file(const std::string& disk_path, std::string& error);

// Copies a whole object file (temporary file, then rename).
bool copy_object_file(const std::string& source, const std::string& destination, bool sync,
                      std::string& error);

// A fresh temporary path next to `disk_path`, not existing at the call.
std::string temporary_path(const std::string& disk_path);

// Makes ready to put a new file at `disk_path`: an existing file there must be
// a kivra object file (its interrupted transaction, if any, is rolled back so
// that its journal cannot be applied to the new file); without a file there,
// a left-over journal is removed.
bool prepare_replace(const std::string& disk_path, std::string& error);

// "PATH: is in use by another process" for a connection that met a lock,
// else db_error(db, path, what).
std::string lock_or_db_error(sqlite3* db, std::string_view path, std::string_view what);

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_SQLITE_STORE_H_
