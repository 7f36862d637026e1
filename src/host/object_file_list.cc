#include "host/object_file_list.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <system_error>

namespace kivra::objfile {

namespace {

bool names_the_file(const OpenedFile& file) {
  struct stat st {};
  return ::stat(file.disk_path.c_str(), &st) == 0 && st.st_dev == file.device &&
         st.st_ino == file.inode;
}

// The rows from `from` to before `below` (to the end when `last`), in one
// read transaction of a connection of the reader's own.
bool read_part(const OpenedFile& file, int64_t from, int64_t below, bool last, ListPart& part) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  const char* sql = last ? "SELECT id, name FROM objects WHERE id >= ?1 ORDER BY id"
                         : "SELECT id, name FROM objects WHERE id >= ?1 AND id < ?2 ORDER BY id";
  bool ok = names_the_file(file) &&
            sqlite3_open_v2(file.disk_path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_bind_int64(stmt, 1, from) == SQLITE_OK &&
            (last || sqlite3_bind_int64(stmt, 2, below) == SQLITE_OK);
  int rc = SQLITE_ERROR;
  if (ok) {
    if (!last) part.ids.reserve(static_cast<size_t>(below - from));
    part.ends.reserve(part.ids.capacity());
    part.names.reserve(16 * part.ids.capacity());  // most names are short
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      part.ids.push_back(sqlite3_column_int64(stmt, 0));
      const unsigned char* p = sqlite3_column_text(stmt, 1);
      if (p != nullptr) {
        part.names.append(reinterpret_cast<const char*>(p),
                          static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
      }
      part.ends.push_back(part.names.size());
    }
  }
  // The transaction still holds the file's read lock: the file at the path
  // now is the one that was read.
  ok = ok && rc == SQLITE_DONE && names_the_file(file);
  sqlite3_finalize(stmt);
  sqlite3_close(db);  // ends the transaction, which changed nothing
  return ok;
}

}  // namespace

std::unique_ptr<ListReaders> ListReaders::start(const OpenedFile& file,
                                                std::vector<int64_t> bounds) {
  std::unique_ptr<ListReaders> readers(new ListReaders());
  readers->file_ = file;
  readers->bounds_ = std::move(bounds);
  const size_t n = readers->bounds_.size();
  readers->parts_.resize(n);
  readers->read_ = std::make_unique<bool[]>(n);
  readers->threads_.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    ListReaders* r = readers.get();
    try {
      r->threads_.emplace_back([r, k, n] {
        r->read_[k] = read_part(r->file_, r->bounds_[k], k + 1 < n ? r->bounds_[k + 1] : 0,
                                k + 1 == n, r->parts_[k]);
      });
    } catch (const std::system_error&) {
      break;  // the parts without a thread stay unread
    }
  }
  if (readers->threads_.empty()) return nullptr;
  return readers;
}

ListReaders::~ListReaders() { join(); }

void ListReaders::join() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

bool ListReaders::finish() {
  join();
  for (size_t k = 0; k < parts_.size(); ++k) {
    if (!read_[k]) return false;
  }
  return true;
}

}  // namespace kivra::objfile
