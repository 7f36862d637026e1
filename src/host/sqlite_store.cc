#include "host/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "host/disk_files.h"
#include "host/object_file_encoder.h"
#include "host/object_file_list.h"
#include "host/object_file_row.h"
#include "host/object_file_writer.h"

namespace kivra::objfile {
namespace {

// The rows from an id on, in id order: a load that touches the objects in
// file order steps from row to row instead of looking each one up.
constexpr const char* kLoadSql = "SELECT id, slots FROM objects WHERE id >= ?1 ORDER BY id";
// How many rows a load steps over before it looks its row up instead.
constexpr int kMaxStepsAhead = 4;
constexpr const char* kLoadOldSql =
    "SELECT name, text, number FROM slots WHERE object = ?1 ORDER BY position";
// How long an open waits for another process's commit to end.
constexpr int kBusyMilliseconds = 2000;

constexpr const char* kDeleteSql = "DELETE FROM objects WHERE id = ?1";

bool exec(sqlite3* db, const char* sql, std::string_view path, std::string& error) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = db_error(db, path, "cannot be written");
  return false;
}

// Steps a statement that returns no rows, then makes it ready for reuse.
bool run(sqlite3* db, sqlite3_stmt* stmt, std::string_view path, std::string& error) {
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc == SQLITE_DONE) return true;
  error = db_error(db, path, "cannot be written");
  return false;
}

// The bytes of a text column (any bytes, NULs included), valid until the
// statement steps on.
std::string_view column_view(sqlite3_stmt* stmt, int i) {
  const unsigned char* p = sqlite3_column_text(stmt, i);
  if (p == nullptr) return {};
  return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt, i))};
}

// Inserts the rows of the live objects of `objects` through `rows`, in that
// order; each batch is encoded ahead while SQLite inserts the one before.
bool insert_rows(RowInserter& rows, const std::vector<Object*>& objects, std::string& error) {
  RowEncoder encoder(objects);
  while (RowBatch* batch = encoder.next()) {
    if (!rows.write(*batch, error)) return false;
  }
  return true;
}

double column_number(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::numeric_limits<double>::quiet_NaN();
  return sqlite3_column_double(stmt, i);
}

uint32_t big_endian(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool check_version(const std::string& path, int32_t version, std::string& error) {
  if (version >= kOldestSchemaVersion && version <= kSchemaVersion) return true;
  error = path + ": unsupported object file schema version " + std::to_string(version) +
          " (this build reads versions " + std::to_string(kOldestSchemaVersion) + " to " +
          std::to_string(kSchemaVersion) + ")";
  return false;
}

// Looks at the file's first 100 bytes before SQLite is let near it, so that a
// file of another kind is refused without being touched.
bool check_header(const std::string& path, int32_t& version, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": " + (errno == ENOENT ? "no such object file" : std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error =
        path + (S_ISDIR(st.st_mode) ? ": a folder, not an object file" : ": not a regular file");
    return false;
  }
  std::array<unsigned char, 100> header{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  size_t n = std::fread(header.data(), 1, header.size(), f);
  std::fclose(f);
  if (n < header.size() || std::memcmp(header.data(), "SQLite format 3", 16) != 0) {
    error = path + ": not a kivra object file (not an SQLite database)";
    return false;
  }
  if (static_cast<int32_t>(big_endian(&header[68])) != kApplicationId) {
    error = path + ": not a kivra object file (an SQLite database of another application)";
    return false;
  }
  version = static_cast<int32_t>(big_endian(&header[60]));
  return check_version(path, version, error);
}

std::string directory_of(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

}  // namespace

void sync_path(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string db_error(sqlite3* db, std::string_view path, std::string_view what) {
  std::string e(path);
  e.append(": ").append(what).append(": ").append(db ? sqlite3_errmsg(db) : "out of memory");
  return e;
}

namespace {

// Renames `tmp` to `disk_path` unless a file is there: one step where the
// file system offers it, else a hard link (which fails on an existing name)
// and the removal of the temporary name.
int rename_if_absent(const std::string& tmp, const std::string& disk_path) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, disk_path.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  if (::link(tmp.c_str(), disk_path.c_str()) != 0) return -1;
  ::unlink(tmp.c_str());
  return 0;
}

}  // namespace

bool install_file(const std::string& tmp, const std::string& disk_path, Install how, bool sync,
                  std::string& error) {
  if (sync) sync_path(tmp, false);
  if (!prepare_replace(disk_path, error)) {
    std::remove(tmp.c_str());
    return false;
  }
  const int rc = how == Install::kReplace ? std::rename(tmp.c_str(), disk_path.c_str())
                                          : rename_if_absent(tmp, disk_path);
  if (rc != 0) {
    error = errno == EEXIST ? disk_path +
                                  ": another process created this file during the run; it is kept "
                                  "and this run's output is not written"
                            : disk_path + ": cannot be written: " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  if (sync) sync_path(directory_of(disk_path), true);
  return true;
}

std::string lock_or_db_error(sqlite3* db, std::string_view path, std::string_view what) {
  const int rc = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    return std::string(path) + ": is in use by another process";
  }
  return db_error(db, path, what);
}

sqlite3* open_new_database(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = db_error(db, path, "cannot be created");
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& disk_path, bool writable,
                                               bool sync, std::string& error) {
  int32_t version = 0;
  if (!check_header(disk_path, version, error)) return nullptr;
  std::unique_ptr<SqliteStore> store(new SqliteStore());
  store->disk_path_ = disk_path;
  store->sync_ = sync;
  store->version_ = version;
  // A reader opens for writing too when it may, so that SQLite can roll back
  // a transaction that a killed process left behind.
  bool rw = writable || ::access(disk_path.c_str(), W_OK) == 0;
  int flags = (rw ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  // The file is known by what the path names before SQLite opens it: one put
  // at the path after that is then told from it. (A file put there just
  // before the open is refused as replaced at the close: nothing is lost.)
  struct stat st {};
  if (::stat(disk_path.c_str(), &st) == 0) {
    store->device_ = st.st_dev;
    store->inode_ = st.st_ino;
  }
  if (sqlite3_open_v2(disk_path.c_str(), &store->db_, flags, nullptr) != SQLITE_OK) {
    error = db_error(store->db_, disk_path, "cannot be opened");
    return nullptr;
  }
  if (writable && sqlite3_db_readonly(store->db_, "main") == 1) {
    error = disk_path + ": cannot be opened for update (the file is read-only)";
    return nullptr;
  }
  sqlite3_busy_timeout(store->db_, kBusyMilliseconds);
  if (!sync) sqlite3_exec(store->db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  // A change larger than the page cache would otherwise be spilled to the
  // file mid-commit, and every spill waits for the readers of the file in
  // turn: the commit's one wait for them is bounded instead (see commit).
  if (writable) sqlite3_exec(store->db_, "PRAGMA cache_spill = OFF", nullptr, nullptr, nullptr);
  if (rw) store->remove_stale_journal();
  if (!store->begin_and_check(error) || !store->prepare(error)) return nullptr;
  return store;
}

// A process killed while its commit was writing the journal, before the
// journal's first flush, leaves a journal that SQLite rightly ignores (the
// file was not touched yet) but never removes until the next write. It is
// removed here, under the lock that a writer needs, as SQLite itself does
// with the journal of an empty file: no other connection can be writing it.
void SqliteStore::remove_stale_journal() {
  std::string journal = disk_path_ + "-journal";
  std::error_code ec;
  if (!std::filesystem::exists(journal, ec)) return;
  sqlite3_busy_timeout(db_, 0);
  // The first read of the transaction rolls a hot journal back and removes it.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr,
                   nullptr) == SQLITE_OK) {
    std::filesystem::remove(journal, ec);
  }
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_, kBusyMilliseconds);
}

bool SqliteStore::begin_and_check(std::string& error) {
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = lock_or_db_error(db_, disk_path_, "cannot be opened");
    return false;
  }
  in_transaction_ = true;
  // The first read takes the lock, rolls back an interrupted transaction and
  // checks the file's structure. The version is read again under the lock:
  // the header looked at before may be that of a commit a killed process
  // never finished (an upgrade that the rollback has just undone).
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "SELECT (SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND"
      " name IN ('objects', 'slots')), (SELECT user_version FROM pragma_user_version)";
  int tables = -1;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    tables = sqlite3_column_int(stmt, 0);
    version_ = sqlite3_column_int(stmt, 1);
  } else {
    error = lock_or_db_error(db_, disk_path_, "cannot be opened");
  }
  sqlite3_finalize(stmt);
  if (tables < 0 || !check_version(disk_path_, version_, error)) return false;
  // Version 1 keeps the slots in a table of their own; version 2 has none.
  if (tables != (version_ == 1 ? 2 : 1)) {
    error = disk_path_ + ": not a kivra object file (its tables are missing)";
    return false;
  }
  return true;
}

bool SqliteStore::prepare(std::string& error) {
  // A file of version 1 deletes nothing: its first change rewrites it whole.
  for (auto [sql, stmt] : {std::pair{version_ == 1 ? kLoadOldSql : kLoadSql, &load_},
                           std::pair{version_ == 1 ? nullptr : kDeleteSql, &delete_}}) {
    if (sql &&
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
      error =
          disk_path_ + ": not a kivra object file (unexpected tables: " + sqlite3_errmsg(db_) + ")";
      return false;
    }
  }
  return true;
}

SqliteStore::~SqliteStore() {
  rollback();
  sqlite3_finalize(load_);
  sqlite3_finalize(delete_);
  sqlite3_close(db_);
}

void SqliteStore::rollback() {
  // What is left of the rows is compared no more: nothing is kept.
  on_row_ = nullptr;
  row_rest_ = {};
  rests_.clear();
  end_cursor();
  if (!in_transaction_) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
}

bool SqliteStore::damaged(const Object& object, const std::string& what, std::string& error) const {
  error = disk_path_ + ": damaged object file: object \"" + object.name + "\": " + what;
  return false;
}

// Room in `file` for the objects of the file, so that the list and the index
// of names do not grow step by step while they are read. The largest id is
// found without reading the rows and is at least their count; it is believed
// only as far as the file's size allows. Returns it (0 when unknown).
int64_t SqliteStore::make_room_for_objects(FileCopy& file) {
  sqlite3_stmt* stmt = nullptr;
  int64_t largest = 0;
  if (sqlite3_prepare_v2(db_,
                         "SELECT max(id), (SELECT page_count * page_size FROM"
                         " pragma_page_count, pragma_page_size) FROM objects",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    // A row takes at least a few bytes of its page.
    largest = std::min(sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1) / 8);
  }
  sqlite3_finalize(stmt);
  if (largest <= 0) return 0;
  file.order.reserve(static_cast<size_t>(largest));
  file.objects.reserve(static_cast<size_t>(largest));
  return largest;
}

// Readers of the list's upper parts for a file of about `largest` objects,
// or null when the file is read whole here.
std::unique_ptr<ListReaders> SqliteStore::start_list_readers(int64_t largest) const {
  if (largest < kListPartsFrom) return nullptr;
  // Only a rollback journal keeps other processes from committing while
  // this connection reads: with a write-ahead log a reader could see a later
  // state of the file.
  sqlite3_stmt* stmt = nullptr;
  bool journal = false;
  if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    journal = column_view(stmt, 0) != "wal";
  }
  sqlite3_finalize(stmt);
  if (!journal) return nullptr;
  std::vector<int64_t> bounds;
  for (int64_t k = 1; k < kListParts; ++k) bounds.push_back(1 + k * (largest / kListParts));
  return ListReaders::start(OpenedFile{disk_path_, device_, inode_}, std::move(bounds));
}

namespace {

// Appends an object read from the list, with the name's hash in `hashes`.
void add_listed(FileCopy& file, int64_t id, std::string_view name, std::vector<uint32_t>& hashes) {
  uint32_t h;
  Object& object = file.add_stored(name, h);
  hashes.push_back(h);
  object.id = id;
  // The largest id leaves no id for a new object: such a file is refused
  // for update (an id wrapped around would name another object's row).
  if (id == std::numeric_limits<int64_t>::max()) {
    file.ids_used_up = true;
  } else if (id >= file.next_id) {
    file.next_id = id + 1;
  }
}

}  // namespace

// Reads the rows of `sql` (whose ?1, when it has one, is `bound`) into
// `file`; the last step's result.
int SqliteStore::read_list(FileCopy& file, const char* sql, int64_t bound,
                           std::vector<uint32_t>& hashes) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return SQLITE_ERROR;
  if (sqlite3_bind_parameter_count(stmt) > 0) sqlite3_bind_int64(stmt, 1, bound);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
    add_listed(file, sqlite3_column_int64(stmt, 0), column_view(stmt, 1), hashes);
  sqlite3_finalize(stmt);
  return rc;
}

bool SqliteStore::read_objects(FileCopy& file, std::string& error) {
  const int64_t largest = make_room_for_objects(file);
  const size_t first = file.order.size();
  std::vector<uint32_t> hashes;
  hashes.reserve(file.order.capacity() - first);
  std::unique_ptr<ListReaders> readers = start_list_readers(largest);
  int rc;
  if (!readers) {
    rc = read_list(file, "SELECT id, name FROM objects ORDER BY id", 0, hashes);
  } else {
    // This connection reads the rows below the readers' meanwhile; what the
    // readers could not read it reads after all.
    rc = read_list(file, "SELECT id, name FROM objects WHERE id < ?1 ORDER BY id", readers->from(),
                   hashes);
    if (rc == SQLITE_DONE && readers->finish()) {
      for (const ListPart& part : readers->parts()) {
        for (size_t i = 0; i < part.ids.size(); ++i)
          add_listed(file, part.ids[i], part.name(i), hashes);
      }
    } else if (rc == SQLITE_DONE) {
      rc = read_list(file, "SELECT id, name FROM objects WHERE id >= ?1 ORDER BY id",
                     readers->from(), hashes);
    }
    readers.reset();
  }
  // Version 2 has no index on the names: the list is where their uniqueness
  // is checked, by the look-ups that index them. A name found twice in the
  // rows read is told before a failure to read further rows.
  std::string twice;
  if (!file.index_stored(first, hashes, twice)) {
    error = disk_path_ + ": damaged object file: the object name \"" + twice + "\" is found twice";
    return false;
  }
  if (rc != SQLITE_DONE) {
    error = db_error(db_, disk_path_, "cannot be read");
    return false;
  }
  return true;
}

void SqliteStore::end_cursor() {
  leave_row();
  if (load_ != nullptr) sqlite3_reset(load_);
  cursor_on_row_ = false;
}

void SqliteStore::leave_row() {
  if (on_row_ == nullptr) return;
  if (!row_rest_.empty()) {
    RowRest& copy = rests_[on_row_];
    copy.bytes.assign(row_rest_);
    copy.rest = copy.bytes;
  }
  on_row_ = nullptr;
  row_rest_ = {};
}

void SqliteStore::forget_check(Object& object) {
  if (!object.checked) return;
  object.checked = false;
  if (on_row_ == &object) {
    on_row_ = nullptr;  // the cursor stays: the row is read next
    row_rest_ = {};
  } else {
    rests_.erase(&object);
  }
}

// Puts the cursor on the first row whose id is `id` or more: a few steps
// forward from where it is, else a new look-up.
int SqliteStore::move_cursor(int64_t id) {
  if (on_row_ != nullptr && on_row_->id != id) leave_row();
  int steps = 0;
  if (cursor_on_row_ && cursor_id_ < id) {
    int rc = SQLITE_ROW;
    while (steps < kMaxStepsAhead && (rc = sqlite3_step(load_)) == SQLITE_ROW &&
           (cursor_id_ = sqlite3_column_int64(load_, 0)) < id) {
      ++steps;
    }
    if (rc != SQLITE_ROW) {
      cursor_on_row_ = false;
      return rc;
    }
    if (cursor_id_ >= id) return SQLITE_ROW;
  }
  if (cursor_on_row_ && cursor_id_ == id) return SQLITE_ROW;
  sqlite3_reset(load_);
  sqlite3_bind_int64(load_, 1, id);
  int rc = sqlite3_step(load_);
  cursor_on_row_ = rc == SQLITE_ROW;
  if (cursor_on_row_) cursor_id_ = sqlite3_column_int64(load_, 0);
  return rc;
}

bool SqliteStore::row_of(const Object& object, std::string_view& column, std::string& error) {
  const int rc = move_cursor(object.id);
  if (rc == SQLITE_ROW && cursor_id_ == object.id) {
    const unsigned char* p = sqlite3_column_text(load_, 1);
    if (p != nullptr) {
      column = {reinterpret_cast<const char*>(p),
                static_cast<size_t>(sqlite3_column_bytes(load_, 1))};
      return true;
    }
    end_cursor();
    return damaged(object, "the slots column is NULL", error);
  }
  end_cursor();
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return damaged(object, "its row is missing", error);
  error = db_error(db_, disk_path_, "cannot be read");
  return false;
}

bool SqliteStore::load_slots(Object& object, std::string& error) {
  if (version_ == 1) return load_old_slots(object, error);
  if (object.checked) ++rows_missed_;  // the run changes it after all
  forget_check(object);
  std::string_view column;
  std::string what;
  bool ok = row_of(object, column, error);
  if (ok && !read_slots_column(column, object, what)) {
    end_cursor();
    ok = damaged(object, what, error);
  }
  object.loaded = ok;
  return ok;
}

SqliteStore::RowWrite SqliteStore::check_write(Object& object, std::string_view slot,
                                               std::string_view text, double number,
                                               std::string& error) {
  // A file of version 1 is rewritten whole at its first change: its objects
  // are loaded as they are met.
  if (version_ == 1) return RowWrite::kChanges;
  std::string_view* rest = &row_rest_;
  if (!object.checked) {
    // A run that changes most objects it meets (one that appends to their
    // texts) would compare each row in vain before loading it.
    if (rows_missed_ >= kTrialRows && rows_missed_ > rows_whole_) return RowWrite::kChanges;
    std::string_view column;
    if (!row_of(object, column, error)) return RowWrite::kFailed;
    // Not a column: the load says why.
    if (column.empty() || column.front() != '{') return RowWrite::kChanges;
    object.checked = true;
    on_row_ = &object;
    row_rest_ = column.substr(1);
  } else if (on_row_ != &object) {
    auto it = rests_.find(&object);
    if (it == rests_.end()) return RowWrite::kChanges;  // its row is compared to the end
    rest = &it->second.rest;
  }
  if (!take_written_slot(*rest, slot, text, number, scratch_)) return RowWrite::kChanges;
  // The slots compared so far are those the row starts with: they are taken
  // into memory as a load would read them, their names looked up only once
  // the row is whole. A name found twice then is damage that the load reports.
  Slot& taken = object.append_unindexed(slot);
  taken.text.assign(text, object.arena());
  taken.number = number;
  if (!rest->empty()) return RowWrite::kUnchanged;
  if (!object.reindex_unique()) return RowWrite::kChanges;
  forget_check(object);
  object.loaded = true;
  ++rows_whole_;
  return RowWrite::kUnchanged;
}

bool SqliteStore::check_rest_of_rows(std::string& error) {
  leave_row();
  std::vector<const Object*> partly;
  for (const auto& [object, rest] : rests_) {
    if (!object->dead && !object->loaded && object->checked) partly.push_back(object);
  }
  // In id order, so that the cursor steps from row to row.
  std::sort(partly.begin(), partly.end(),
            [](const Object* a, const Object* b) { return a->id < b->id; });
  for (const Object* object : partly) {
    std::string_view column;
    if (!row_of(*object, column, error)) return false;
    Object slots;
    std::string what;
    if (!read_slots_column(column, slots, what)) return damaged(*object, what, error);
  }
  return true;
}

bool SqliteStore::load_old_slots(Object& object, std::string& error) {
  object.clear_slots();
  sqlite3_bind_int64(load_, 1, object.id);
  int rc;
  bool unique = true;
  while (unique && (rc = sqlite3_step(load_)) == SQLITE_ROW) {
    bool added;
    Slot& slot = object.find_or_append(column_view(load_, 0), added);
    unique = added;
    slot.text.assign(column_view(load_, 1), object.arena());
    slot.number = column_number(load_, 2);
  }
  sqlite3_reset(load_);
  if (!unique) {
    object.clear_slots();
    return damaged(object, "a slot named twice", error);
  }
  if (rc != SQLITE_DONE) {
    object.clear_slots();
    error = db_error(db_, disk_path_, "cannot be read");
    return false;
  }
  object.loaded = true;
  return true;
}

bool SqliteStore::write_changes(FileCopy& file, std::string& error) {
  for (int64_t id : file.deleted_ids) {
    sqlite3_bind_int64(delete_, 1, id);
    if (!run(db_, delete_, disk_path_, error)) return false;
  }
  RowInserter rows(db_, "objects", disk_path_);
  if (!rows.ok()) {
    error = db_error(db_, disk_path_, "cannot be written");
    return false;
  }
  return insert_rows(rows, file.changed, error);
}

// A file of version 1 becomes a file of version 2 in the transaction of its
// first change: every object is read, the table of objects is built anew with
// the same ids and the old tables are dropped.
bool SqliteStore::upgrade(FileCopy& file, std::string& error) {
  for (const auto& object : file.order) {
    if (!object->dead && !object->loaded && !load_old_slots(*object, error)) return false;
  }
  sqlite3_finalize(load_);
  load_ = nullptr;
  std::string create = objects_table_sql("objects_new");
  if (!exec(db_, create.c_str(), disk_path_, error)) return false;
  {
    RowInserter rows(db_, "objects_new", disk_path_);
    if (!rows.ok()) {
      error = db_error(db_, disk_path_, "cannot be written");
      return false;
    }
    if (!insert_rows(rows, file.order, error)) return false;
  }
  std::string finish =
      "DROP TABLE slots; DROP TABLE objects;"
      "ALTER TABLE objects_new RENAME TO objects;"
      "PRAGMA user_version = " +
      std::to_string(kSchemaVersion) + ";";
  return exec(db_, finish.c_str(), disk_path_, error);
}

namespace {

// The busy handler of a commit: waits in short steps up to the limit,
// telling once what it waits for.
struct BusyWait {
  const LockWait* wait;
  const std::string* path;
  std::chrono::steady_clock::time_point start;
};

int wait_while_busy(void* context, int count) {
  BusyWait& w = *static_cast<BusyWait*>(context);
  auto now = std::chrono::steady_clock::now();
  if (count == 0) {
    w.start = now;
    if (w.wait->notice) w.wait->notice("Waiting for another process to release " + *w.path);
  }
  if (now - w.start >= std::chrono::milliseconds(w.wait->limit_ms)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 1;
}

}  // namespace

bool SqliteStore::still_the_opened_file(std::string& error) const {
  struct stat st {};
  if (::stat(disk_path_.c_str(), &st) != 0) {
    error = disk_path_ +
            ": the file was removed by another process during the run; this run's "
            "changes are not written";
    return false;
  }
  if (st.st_dev != device_ || st.st_ino != inode_) {
    error = disk_path_ +
            ": the file was replaced by another process during the run; this run's "
            "changes are not written";
    return false;
  }
  return true;
}

bool SqliteStore::write_and_commit(FileCopy& file, std::string& error) {
  if (!(version_ == 1 ? upgrade(file, error) : write_changes(file, error))) return false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = lock_or_db_error(db_, disk_path_, "cannot be written");
    return false;
  }
  return true;
}

bool SqliteStore::commit(FileCopy& file, const LockWait& wait, std::string& error) {
  end_cursor();
  if (!in_transaction_) {
    error = disk_path_ + ": no transaction to commit";
    return false;
  }
  bool changes = !file.deleted_ids.empty() || std::any_of(file.changed.begin(), file.changed.end(),
                                                          [](const Object* o) { return !o->dead; });
  if (!changes) {
    rollback();  // nothing to write: the file stays byte for byte as it was
    return true;
  }
  if (!still_the_opened_file(error)) {
    rollback();
    return false;
  }
  const bool upgrading = version_ == 1;
  BusyWait busy{&wait, &disk_path_, {}};
  sqlite3_busy_handler(db_, wait_while_busy, &busy);
  const bool ok = write_and_commit(file, error);
  sqlite3_busy_timeout(db_, kBusyMilliseconds);
  if (!ok) {
    if (error.find("is in use by another process") != std::string::npos) {
      error += "; the file is left as it was";
    }
    rollback();
    return false;
  }
  in_transaction_ = false;
  // The pages of the dropped tables are given back; the change is committed
  // already, so a failure here loses nothing.
  if (upgrading) sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr);
  return true;
}

bool SqliteStore::copy_to(const std::string& destination, std::string& error) {
  end_cursor();
  sqlite3* dst = open_new_database(destination, error);
  if (!dst) return false;
  sqlite3_backup* backup = sqlite3_backup_init(dst, "main", db_, "main");
  bool ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
  if (backup) sqlite3_backup_finish(backup);
  if (!ok) error = db_error(dst, destination, "cannot be written");
  if (sqlite3_close(dst) != SQLITE_OK && ok) {
    error = destination + ": cannot be closed";
    ok = false;
  }
  return ok;
}

bool check_object_file(const std::string& disk_path, std::string& error) {
  return SqliteStore::open(disk_path, false, true, error) != nullptr;
}

bool prepare_replace(const std::string& disk_path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(disk_path, ec)) {
    if (!check_object_file(disk_path, error)) return false;
  } else {
    std::filesystem::remove(disk_path + "-journal", ec);
  }
  return true;
}

bool copy_object_file(const std::string& source, const std::string& destination, bool sync,
                      std::string& error) {
  std::unique_ptr<SqliteStore> store = SqliteStore::open(source, false, sync, error);
  if (!store) return false;
  std::string tmp = temporary_path(destination);
  if (!store->copy_to(tmp, error)) {
    std::remove(tmp.c_str());
    return false;
  }
  store.reset();
  return install_file(tmp, destination, Install::kReplace, sync, error);
}

std::string temporary_path(const std::string& disk_path) { return temporary_name(disk_path); }

}  // namespace kivra::objfile
