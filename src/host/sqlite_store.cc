#include "host/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

namespace kivra::objfile {
namespace {

// The schema of a new file. The unique index on the object names comes
// after the rows (kObjectNameIndex): names arrive in no order, and building
// the index from the sorted names is much faster than keeping it up to date
// through every insert. The slots arrive in the order of their keys, so their
// indexes grow at the end as the rows come. Files written with the
// uniqueness of object names inside the table definition read and update alike.
constexpr const char* kTables =
    "CREATE TABLE objects ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL);"
    "CREATE TABLE slots ("
    " object INTEGER NOT NULL REFERENCES objects(id),"
    " position INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " text TEXT NOT NULL,"
    " number REAL,"
    " PRIMARY KEY (object, position),"
    " UNIQUE (object, name)) WITHOUT ROWID;";
constexpr const char* kObjectNameIndex = "CREATE UNIQUE INDEX objects_name ON objects (name);";
// Room for the pages of a new file while it is written, in KiB: the whole
// file of a large load stays in memory until the commit.
constexpr int kNewFileCacheKiB = 256 * 1024;

constexpr const char* kLoadSql =
    "SELECT position, name, text, number FROM slots WHERE object = ?1 ORDER BY position";
constexpr const char* kInsertObjectSql = "INSERT INTO objects (id, name) VALUES (?1, ?2)";
constexpr const char* kDeleteObjectSql = "DELETE FROM objects WHERE id = ?1";
constexpr const char* kDeleteObjectSlotsSql = "DELETE FROM slots WHERE object = ?1";
constexpr const char* kInsertSlotSql =
    "INSERT INTO slots (object, position, name, text, number) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kUpdateSlotSql =
    "UPDATE slots SET text = ?3, number = ?4 WHERE object = ?1 AND position = ?2";
constexpr const char* kDeleteSlotSql = "DELETE FROM slots WHERE object = ?1 AND position = ?2";

std::string db_error(sqlite3* db, std::string_view path, std::string_view what) {
  std::string e(path);
  e.append(": ").append(what).append(": ").append(db ? sqlite3_errmsg(db) : "out of memory");
  return e;
}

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

void bind_bytes(sqlite3_stmt* stmt, int i, std::string_view bytes) {
  // Texts are any bytes, NULs included: always bound with their length.
  sqlite3_bind_text64(stmt, i, bytes.data(), bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// A number that is not a number is stored as NULL, which is how SQLite keeps it anyway.
void bind_number(sqlite3_stmt* stmt, int i, double number) {
  if (std::isnan(number)) {
    sqlite3_bind_null(stmt, i);
  } else {
    sqlite3_bind_double(stmt, i, number);
  }
}

std::string column_bytes(sqlite3_stmt* stmt, int i) {
  const unsigned char* p = sqlite3_column_text(stmt, i);
  int n = sqlite3_column_bytes(stmt, i);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

double column_number(sqlite3_stmt* stmt, int i) {
  if (sqlite3_column_type(stmt, i) == SQLITE_NULL) return std::numeric_limits<double>::quiet_NaN();
  return sqlite3_column_double(stmt, i);
}

uint32_t big_endian(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Looks at the file's first 100 bytes before SQLite is let near it, so that a
// file of another kind is refused without being touched.
bool check_header(const std::string& path, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = path + ": " + (errno == ENOENT ? "no such object file" : std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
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
  int32_t version = static_cast<int32_t>(big_endian(&header[60]));
  if (version != kSchemaVersion) {
    error = path + ": unsupported object file schema version " + std::to_string(version) +
            " (this build reads version " + std::to_string(kSchemaVersion) + ")";
    return false;
  }
  return true;
}

void sync_path(const std::string& path, bool directory) {
  int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string directory_of(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

// Moves a finished temporary file over `disk_path`.
bool install(const std::string& tmp, const std::string& disk_path, bool sync, std::string& error) {
  if (sync) sync_path(tmp, false);
  if (!prepare_replace(disk_path, error)) {
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), disk_path.c_str()) != 0) {
    error = disk_path + ": cannot be written: " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  if (sync) sync_path(directory_of(disk_path), true);
  return true;
}

sqlite3* open_new(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = db_error(db, path, "cannot be created");
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& disk_path, bool writable,
                                               bool sync, std::string& error) {
  if (!check_header(disk_path, error)) return nullptr;
  std::unique_ptr<SqliteStore> store(new SqliteStore());
  store->disk_path_ = disk_path;
  store->sync_ = sync;
  // A reader opens for writing too when it may, so that SQLite can roll back
  // a transaction that a killed process left behind.
  bool rw = writable || ::access(disk_path.c_str(), W_OK) == 0;
  int flags = (rw ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(disk_path.c_str(), &store->db_, flags, nullptr) != SQLITE_OK) {
    error = db_error(store->db_, disk_path, "cannot be opened");
    return nullptr;
  }
  if (writable && sqlite3_db_readonly(store->db_, "main") == 1) {
    error = disk_path + ": cannot be opened for update (the file is read-only)";
    return nullptr;
  }
  sqlite3_busy_timeout(store->db_, 2000);
  if (!sync) sqlite3_exec(store->db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  if (!store->begin_and_check(error) || !store->prepare(error)) return nullptr;
  return store;
}

bool SqliteStore::begin_and_check(std::string& error) {
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = db_error(db_, disk_path_, "cannot be opened");
    return false;
  }
  in_transaction_ = true;
  // The first read takes the lock, rolls back an interrupted transaction and
  // checks the file's structure.
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('objects', 'slots')";
  int tables = -1;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    tables = sqlite3_column_int(stmt, 0);
  } else {
    error = db_error(db_, disk_path_, "cannot be opened");
  }
  sqlite3_finalize(stmt);
  if (tables < 0) return false;
  if (tables != 2) {
    error = disk_path_ + ": not a kivra object file (its tables are missing)";
    return false;
  }
  return true;
}

bool SqliteStore::prepare(std::string& error) {
  struct Item {
    const char* sql;
    sqlite3_stmt** stmt;
  } items[] = {{kLoadSql, &load_},
               {kInsertObjectSql, &insert_object_},
               {kDeleteObjectSql, &delete_object_},
               {kDeleteObjectSlotsSql, &delete_object_slots_},
               {kInsertSlotSql, &insert_slot_},
               {kUpdateSlotSql, &update_slot_},
               {kDeleteSlotSql, &delete_slot_}};
  for (const Item& item : items) {
    if (sqlite3_prepare_v3(db_, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.stmt, nullptr) !=
        SQLITE_OK) {
      error = disk_path_ + ": not a kivra object file (unexpected tables: " +
              sqlite3_errmsg(db_) + ")";
      return false;
    }
  }
  return true;
}

SqliteStore::~SqliteStore() {
  rollback();
  for (sqlite3_stmt* s : {load_, insert_object_, delete_object_, delete_object_slots_, insert_slot_,
                          update_slot_, delete_slot_}) {
    sqlite3_finalize(s);
  }
  sqlite3_close(db_);
}

void SqliteStore::rollback() {
  if (!in_transaction_) return;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
}

bool SqliteStore::read_objects(FileCopy& file, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT id, name FROM objects ORDER BY id", -1, &stmt, nullptr) !=
      SQLITE_OK) {
    error = db_error(db_, disk_path_, "cannot be read");
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    Object& object = file.add(column_bytes(stmt, 1));
    object.id = sqlite3_column_int64(stmt, 0);
    object.stored = true;
    object.loaded = false;
    if (object.id >= file.next_id) file.next_id = object.id + 1;
  }
  sqlite3_finalize(stmt);
  file.changed.clear();  // add() queued the objects; they are unchanged
  for (auto& o : file.order) o->queued = false;
  if (rc != SQLITE_DONE) {
    error = db_error(db_, disk_path_, "cannot be read");
    return false;
  }
  return true;
}

bool SqliteStore::load_slots(Object& object, std::string& error) {
  object.slots.clear();
  sqlite3_bind_int64(load_, 1, object.id);
  int rc;
  while ((rc = sqlite3_step(load_)) == SQLITE_ROW) {
    Slot& slot = object.slots.emplace_back();
    slot.position = sqlite3_column_int64(load_, 0);
    slot.name = column_bytes(load_, 1);
    slot.text = column_bytes(load_, 2);
    slot.number = column_number(load_, 3);
    slot.stored = true;
  }
  sqlite3_reset(load_);
  if (rc != SQLITE_DONE) {
    object.slots.clear();
    error = db_error(db_, disk_path_, "cannot be read");
    return false;
  }
  object.next_position = object.slots.empty() ? 0 : object.slots.back().position + 1;
  object.loaded = true;
  object.reindex();
  return true;
}

bool SqliteStore::write_object_slots(Object& object, std::string& error) {
  if (object.rewrite) {
    if (object.stored) {
      sqlite3_bind_int64(delete_object_slots_, 1, object.id);
      if (!run(db_, delete_object_slots_, disk_path_, error)) return false;
    }
    int64_t position = 0;
    for (Slot& slot : object.slots) slot.position = position++, slot.stored = false;
  } else {
    for (int64_t position : object.deleted_positions) {
      sqlite3_bind_int64(delete_slot_, 1, object.id);
      sqlite3_bind_int64(delete_slot_, 2, position);
      if (!run(db_, delete_slot_, disk_path_, error)) return false;
    }
  }
  for (const Slot& slot : object.slots) {
    if (!object.rewrite && !slot.dirty) continue;
    sqlite3_stmt* stmt = slot.stored ? update_slot_ : insert_slot_;
    sqlite3_bind_int64(stmt, 1, object.id);
    sqlite3_bind_int64(stmt, 2, slot.position);
    if (slot.stored) {
      bind_bytes(stmt, 3, slot.text);
      bind_number(stmt, 4, slot.number);
    } else {
      bind_bytes(stmt, 3, slot.name);
      bind_bytes(stmt, 4, slot.text);
      bind_number(stmt, 5, slot.number);
    }
    if (!run(db_, stmt, disk_path_, error)) return false;
  }
  return true;
}

bool SqliteStore::write_changes(FileCopy& file, std::string& error) {
  // Deletions first: a name freed in this run may be taken again by a new object.
  for (int64_t id : file.deleted_ids) {
    sqlite3_bind_int64(delete_object_slots_, 1, id);
    if (!run(db_, delete_object_slots_, disk_path_, error)) return false;
    sqlite3_bind_int64(delete_object_, 1, id);
    if (!run(db_, delete_object_, disk_path_, error)) return false;
  }
  for (Object* object : file.changed) {
    if (object->dead) continue;
    if (!object->stored) {
      sqlite3_bind_int64(insert_object_, 1, object->id);
      bind_bytes(insert_object_, 2, object->name);
      if (!run(db_, insert_object_, disk_path_, error)) return false;
    }
    if (!write_object_slots(*object, error)) return false;
  }
  return true;
}

bool SqliteStore::commit(FileCopy& file, std::string& error) {
  if (!in_transaction_) {
    error = disk_path_ + ": no transaction to commit";
    return false;
  }
  if (!write_changes(file, error)) {
    rollback();
    return false;
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = db_error(db_, disk_path_, "cannot be written");
    rollback();
    return false;
  }
  in_transaction_ = false;
  return true;
}

bool SqliteStore::copy_to(const std::string& destination, std::string& error) {
  sqlite3* dst = open_new(destination, error);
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

namespace {

// Rows of a new file, gathered and inserted many at a time: one statement
// of kRowsPerInsert rows while rows remain, one statement per row for the
// last few. A statement run costs about as much as a few rows, so batches
// make the writing of a large file markedly faster.
struct ObjectRow {
  int64_t id;
  const std::string* name;
};
struct SlotRow {
  int64_t object;
  int64_t position;
  const Slot* slot;
};

void bind_row(sqlite3_stmt* stmt, int first, const ObjectRow& row) {
  sqlite3_bind_int64(stmt, first, row.id);
  bind_bytes(stmt, first + 1, *row.name);
}

void bind_row(sqlite3_stmt* stmt, int first, const SlotRow& row) {
  sqlite3_bind_int64(stmt, first, row.object);
  sqlite3_bind_int64(stmt, first + 1, row.position);
  bind_bytes(stmt, first + 2, row.slot->name);
  bind_bytes(stmt, first + 3, row.slot->text);
  bind_number(stmt, first + 4, row.slot->number);
}

template <class Row>
class BatchInsert {
 public:
  static constexpr size_t kRowsPerInsert = 64;

  // `columns` names the table and its columns, "slots (object, ...)"; `width` counts them.
  BatchInsert(sqlite3* db, std::string_view columns, int width, const std::string& path)
      : db_(db), width_(width), path_(path) {
    std::string row = "(";
    for (int i = 0; i < width; ++i) row.append(i ? ",?" : "?");
    row.push_back(')');
    std::string sql = "INSERT INTO ";
    sql.append(columns).append(" VALUES ");
    std::string one = sql + row;
    for (size_t i = 0; i < kRowsPerInsert; ++i) sql.append(i ? "," : "").append(row);
    ok_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &many_, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db, one.c_str(), -1, &one_, nullptr) == SQLITE_OK;
    rows_.reserve(kRowsPerInsert);
  }
  ~BatchInsert() {
    sqlite3_finalize(many_);
    sqlite3_finalize(one_);
  }
  BatchInsert(const BatchInsert&) = delete;
  BatchInsert& operator=(const BatchInsert&) = delete;

  bool ok() const { return ok_; }
  // The row's data must stay in place until the next flush.
  bool add(const Row& row, std::string& error) {
    rows_.push_back(row);
    if (rows_.size() < kRowsPerInsert) return true;
    for (size_t i = 0; i < rows_.size(); ++i)
      bind_row(many_, static_cast<int>(i) * width_ + 1, rows_[i]);
    rows_.clear();
    return run(db_, many_, path_, error);
  }
  // Writes the rows gathered but not yet written.
  bool finish(std::string& error) {
    for (const Row& row : rows_) {
      bind_row(one_, 1, row);
      if (!run(db_, one_, path_, error)) return false;
    }
    rows_.clear();
    return true;
  }

 private:
  sqlite3* db_;
  int width_;
  const std::string& path_;
  sqlite3_stmt* many_ = nullptr;
  sqlite3_stmt* one_ = nullptr;
  std::vector<Row> rows_;
  bool ok_ = false;
};

bool write_all(sqlite3* db, const FileCopy& file, const std::string& path, std::string& error) {
  // The file is a private temporary one until renamed: no journal, no
  // flushes (the rename follows a flush of the finished file), one lock held.
  std::string setup = "PRAGMA page_size = 16384; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                      "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = MEMORY;"
                      "PRAGMA cache_size = -" + std::to_string(kNewFileCacheKiB) + ";"
                      "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
                      "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";"
                      "BEGIN;" + kTables;
  if (!exec(db, setup.c_str(), path, error)) return false;
  BatchInsert<ObjectRow> objects(db, "objects (id, name)", 2, path);
  BatchInsert<SlotRow> slots(db, "slots (object, position, name, text, number)", 5, path);
  bool ok = objects.ok() && slots.ok();
  if (!ok) error = db_error(db, path, "cannot be written");
  int64_t id = 1;
  for (size_t i = 0; ok && i < file.order.size(); ++i) {
    const Object& object = *file.order[i];
    if (object.dead) continue;
    ok = objects.add(ObjectRow{id, &object.name}, error);
    for (size_t j = 0; ok && j < object.slots.size(); ++j)
      ok = slots.add(SlotRow{id, static_cast<int64_t>(j), &object.slots[j]}, error);
    ++id;
  }
  ok = ok && objects.finish(error) && slots.finish(error);
  return ok && exec(db, kObjectNameIndex, path, error) && exec(db, "COMMIT", path, error);
}

}  // namespace

bool write_new_file(const FileCopy& file, const std::string& disk_path, bool sync,
                    std::string& error) {
  std::string tmp = temporary_path(disk_path);
  sqlite3* db = open_new(tmp, error);
  bool ok = db && write_all(db, file, disk_path, error);
  if (db && sqlite3_close(db) != SQLITE_OK && ok) {
    error = disk_path + ": cannot be written";
    ok = false;
  }
  if (!ok) {
    std::remove(tmp.c_str());
    return false;
  }
  return install(tmp, disk_path, sync, error);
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
  return install(tmp, destination, sync, error);
}

std::string temporary_path(const std::string& disk_path) {
  std::random_device rd;
  for (;;) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp-%d-%08x%08x", static_cast<int>(::getpid()), rd(),
                  rd());
    std::string tmp = disk_path + suffix;
    std::error_code ec;
    if (!std::filesystem::exists(tmp, ec)) return tmp;
  }
}

}  // namespace kivra::objfile
