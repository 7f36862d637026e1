#include "host/object_file_writer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "host/object_file_row.h"
#include "host/sqlite_store.h"

namespace kivra::objfile {
namespace {

// Room for the pages of a new file while it is written, in KiB: the file of a
// large load stays in memory until a commit writes it.
constexpr int kNewFileCacheKiB = 4 * 1024;

bool exec(sqlite3* db, const std::string& sql, std::string_view path, std::string& error) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = db_error(db, path, "cannot be written");
  return false;
}

bool step(sqlite3* db, sqlite3_stmt* stmt, std::string_view path, std::string& error) {
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc == SQLITE_DONE) return true;
  error = db_error(db, path, "cannot be written");
  return false;
}

void bind_bytes(sqlite3_stmt* stmt, int i, const char* data, size_t size) {
  // Names are any bytes, NULs included: always bound with their length.
  sqlite3_bind_text64(stmt, i, data, size, SQLITE_STATIC, SQLITE_UTF8);
}

}  // namespace

std::string objects_table_sql(std::string_view table) {
  std::string sql = "CREATE TABLE ";
  sql.append(table).append(" (id INTEGER PRIMARY KEY, name TEXT NOT NULL, slots TEXT NOT NULL)");
  return sql;
}

// Batches.

char* ByteBuffer::room(size_t n) {
  if (capacity_ - size_ < n) {
    size_t capacity = std::max({2 * capacity_, size_ + n, first_capacity_});
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  return bytes_.get() + size_;
}

template <class Slots>
void RowBatch::add_row(int64_t id, std::string_view name, const Slots& slots) {
  const size_t at = text_.size();
  char* p = text_.room(name.size() + max_slots_column_size(slots));
  std::memcpy(p, name.data(), name.size());
  char* end = write_slots_column(p + name.size(), slots);
  const size_t size = static_cast<size_t>(end - p);
  rows_.push_back(Row{id, at, name.size(), at + name.size(), size - name.size()});
  text_.set_size(at + size);
}

void RowBatch::add(const Object& object) { add_row(object.id, object.name, object.slots); }

void RowBatch::add(int64_t id, std::string_view name, std::span<const SlotView> slots) {
  add_row(id, name, slots);
}

void RowBatch::clear() {
  text_.set_size(0);
  rows_.clear();
}

namespace {

char* copy_bytes(char* p, const void* bytes, size_t n) {
  std::memcpy(p, bytes, n);
  return p + n;
}

// Bytes a text may copy past its end into the room after it.
constexpr size_t kShortText = 16;

// Copies `text`, most often a name or a number short enough to copy as one
// block of kShortText bytes without a call: a string's buffer holds
// capacity() + 1 bytes, so that block is inside it. The room at `p` must have
// kShortText bytes to spare.
char* copy_text(char* p, const std::string& text) {
  assert(p != nullptr);
  const size_t n = text.size();
  if (n < kShortText && text.capacity() + 1 >= kShortText) {
    std::memcpy(p, text.data(), kShortText);
  } else {
    std::memcpy(p, text.data(), n);
  }
  return p + n;
}

// The same for a slot's name or text, whose storage always has kShortText
// bytes to read.
char* copy_text(char* p, const CompactText& text) {
  const size_t n = text.size();
  std::memcpy(p, text.data(), n < kShortText ? kShortText : n);
  return p + n;
}

}  // namespace

void SnapshotBatch::add(const Object& object) {
  size_t n = sizeof(ObjectHeader) + object.name.size() + object.slots.size() * sizeof(SlotHeader);
  for (const Slot& slot : object.slots) n += slot.name.size() + slot.text.size();
  char* p = bytes_.room(n + kShortText);
  const ObjectHeader header{object.id, object.name.size(), object.slots.size()};
  p = copy_bytes(p, &header, sizeof header);
  for (const Slot& slot : object.slots) {
    const SlotHeader slot_header{slot.number, slot.name.size(), slot.text.size()};
    p = copy_bytes(p, &slot_header, sizeof slot_header);
  }
  p = copy_text(p, object.name);
  for (const Slot& slot : object.slots) {
    p = copy_text(p, slot.name);
    p = copy_text(p, slot.text);
  }
  bytes_.set_size(bytes_.size() + n);
  ++objects_;
}

void SnapshotBatch::clear() {
  bytes_.set_size(0);
  objects_ = 0;
}

void SnapshotBatch::encode(RowBatch& rows) {
  const char* p = bytes_.data();
  const char* const end = p + bytes_.size();
  while (p < end) {
    ObjectHeader header;
    std::memcpy(&header, p, sizeof header);
    p += sizeof header;
    const char* slot_headers = p;
    p += header.slot_count * sizeof(SlotHeader);
    const std::string_view name(p, header.name_size);
    p += header.name_size;
    views_.resize(header.slot_count);
    for (SlotView& view : views_) {
      SlotHeader slot;
      std::memcpy(&slot, slot_headers, sizeof slot);
      slot_headers += sizeof slot;
      view.name = std::string_view(p, slot.name_size);
      view.text = std::string_view(p + slot.name_size, slot.text_size);
      view.number = slot.number;
      p += slot.name_size + slot.text_size;
    }
    rows.add(header.id, name, views_);
  }
}

RowInserter::RowInserter(sqlite3* db, std::string_view table, const std::string& path)
    : db_(db), path_(path) {
  std::string sql = "INSERT OR REPLACE INTO ";
  sql.append(table).append(" (id, name, slots) VALUES ");
  std::string one = sql + "(?,?,?)";
  for (size_t i = 0; i < kRowsPerStatement; ++i) sql.append(i ? ",(?,?,?)" : "(?,?,?)");
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &many_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, one.c_str(), -1, &one_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(many_);
    sqlite3_finalize(one_);
    many_ = one_ = nullptr;
  }
}

RowInserter::~RowInserter() {
  sqlite3_finalize(many_);
  sqlite3_finalize(one_);
}

bool RowInserter::write(RowBatch& batch, std::string& error) {
  const char* text = batch.text_.data();
  size_t i = 0;
  auto bind = [&](sqlite3_stmt* stmt, int first, const RowBatch::Row& row) {
    sqlite3_bind_int64(stmt, first, row.id);
    bind_bytes(stmt, first + 1, text + row.name_at, row.name_size);
    bind_bytes(stmt, first + 2, text + row.slots_at, row.slots_size);
  };
  bool ok = true;
  for (; ok && batch.rows_.size() - i >= kRowsPerStatement; i += kRowsPerStatement) {
    for (size_t j = 0; j < kRowsPerStatement; ++j)
      bind(many_, static_cast<int>(3 * j + 1), batch.rows_[i + j]);
    ok = step(db_, many_, path_, error);
  }
  for (; ok && i < batch.rows_.size(); ++i) {
    bind(one_, 1, batch.rows_[i]);
    ok = step(db_, one_, path_, error);
  }
  batch.clear();
  return ok;
}

// New files.

std::unique_ptr<NewFile> NewFile::create(const std::string& disk_path, bool sync,
                                         std::string& error) {
  std::unique_ptr<NewFile> file(new NewFile());
  file->disk_path_ = disk_path;
  file->sync_ = sync;
  file->tmp_ = temporary_path(disk_path);
  file->db_ = open_new_database(file->tmp_, error);
  if (!file->db_) return nullptr;
  // The file is a private temporary one until renamed: no journal, no
  // flushes (the rename follows a flush of the finished file), one lock held.
  std::string setup =
      "PRAGMA page_size = 16384; PRAGMA journal_mode = OFF;"
      "PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE;"
      "PRAGMA temp_store = MEMORY;"
      "PRAGMA cache_size = -" +
      std::to_string(kNewFileCacheKiB) +
      ";"
      "PRAGMA application_id = " +
      std::to_string(kApplicationId) +
      ";"
      "PRAGMA user_version = " +
      std::to_string(kSchemaVersion) +
      ";"
      "BEGIN;" +
      objects_table_sql("objects") + ";";
  if (!exec(file->db_, setup, disk_path, error)) return nullptr;
  file->inserter_ = std::make_unique<RowInserter>(file->db_, "objects", disk_path);
  if (!file->inserter_->ok() || sqlite3_prepare_v2(file->db_, "DELETE FROM objects WHERE id = ?1",
                                                   -1, &file->delete_, nullptr) != SQLITE_OK) {
    error = db_error(file->db_, disk_path, "cannot be written");
    return nullptr;
  }
  return file;
}

NewFile::~NewFile() {
  inserter_.reset();
  sqlite3_finalize(delete_);
  if (db_) sqlite3_close(db_);
  if (!finished_) std::remove(tmp_.c_str());
}

bool NewFile::remove(int64_t id, std::string& error) {
  sqlite3_bind_int64(delete_, 1, id);
  return step(db_, delete_, disk_path_, error);
}

bool NewFile::checkpoint(std::string& error) {
  if (!exec(db_, "COMMIT", disk_path_, error)) return false;
  if (sync_) sync_path(tmp_, false);
  return exec(db_, "BEGIN", disk_path_, error);
}

bool NewFile::finish(std::string& error) {
  bool ok = exec(db_, "COMMIT", disk_path_, error);
  inserter_.reset();
  sqlite3_finalize(delete_);
  delete_ = nullptr;
  if (sqlite3_close(db_) != SQLITE_OK && ok) {
    error = disk_path_ + ": cannot be written";
    ok = false;
  }
  db_ = nullptr;
  if (!ok) return false;
  finished_ = true;  // installed, or removed by install_file
  // A file that another process put at the path meanwhile (another run
  // creating the same output) is kept: this run then fails.
  return install_file(tmp_, disk_path_, install_, sync_, error);
}

// The early writer.

EarlyWriter::EarlyWriter() : gathering_(std::make_unique<SnapshotBatch>()) {}

std::unique_ptr<EarlyWriter> EarlyWriter::start(const std::string& disk_path, bool sync) {
  std::unique_ptr<EarlyWriter> writer(new EarlyWriter());
  // The temporary file is made here, so that it exists once the writer is
  // started; a file that cannot be made is left to the close to report.
  std::string error;
  writer->file_ = NewFile::create(disk_path, sync, error);
  if (!writer->file_) return nullptr;
  try {
    writer->thread_ = std::thread(&EarlyWriter::run, writer.get());
  } catch (const std::system_error&) {
    return nullptr;
  }
  return writer;
}

EarlyWriter::~EarlyWriter() { stop(true); }

void EarlyWriter::stop(bool cancel) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelled_ = cancel;
  }
  work_.notify_one();
  thread_.join();
}

void EarlyWriter::fail(std::string error) {
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    error_ = std::move(error);
    failed_ = true;
  }
  room_.notify_one();
}

void EarlyWriter::run() {
  std::string error;
  std::unique_ptr<NewFile> file = std::move(file_);
  RowBatch rows;
  size_t since_checkpoint = 0;
  for (;;) {
    std::unique_ptr<SnapshotBatch> batch;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (cancelled_ || queue_.empty()) break;
      batch = std::move(queue_.front());
      queue_.pop_front();
      queued_bytes_ -= batch->bytes();
    }
    // After a failure the batches are only let go, so the caller never waits.
    if (!failed_) {
      batch->encode(rows);
      since_checkpoint += rows.bytes();
      bool ok = file->write(rows, error);
      if (ok && since_checkpoint >= kCheckpointBytes) {
        ok = file->checkpoint(error);
        since_checkpoint = 0;
      }
      if (!ok) fail(error);
    }
    batch->clear();
    {
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(batch));
    }
    room_.notify_one();
  }
  file_ = std::move(file);  // read by the caller after the join
}

bool EarlyWriter::offer(const Object& object) {
  if (failed_.load(std::memory_order_relaxed)) return false;
  gathering_->add(object);
  if (gathering_->full()) hand_over();
  return true;
}

void EarlyWriter::hand_over() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return queued_bytes_ < kMaxQueuedBytes || failed_; });
  if (failed_) {
    gathering_->clear();
    return;
  }
  queued_bytes_ += gathering_->bytes();
  queue_.push_back(std::move(gathering_));
  if (spare_.empty()) {
    gathering_ = std::make_unique<SnapshotBatch>();
  } else {
    gathering_ = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  work_.notify_one();
}

std::unique_ptr<NewFile> EarlyWriter::finish(std::string& error) {
  if (!gathering_->empty()) hand_over();
  stop(false);
  if (failed_) {
    error = error_;
    file_.reset();
    return nullptr;
  }
  return std::move(file_);
}

// The close of a created file.

bool write_new_file(FileCopy& file, std::string& error) {
  std::unique_ptr<NewFile> out =
      file.writer ? file.writer->finish(error) : NewFile::create(file.disk_path, file.sync, error);
  if (!out) return false;
  out->set_install(file.replaces ? Install::kReplace : Install::kOnlyIfAbsent);
  RowBatch batch;
  for (const auto& object : file.order) {
    if (object->dead) {
      if (object->sent && !out->remove(object->id, error)) return false;
      continue;
    }
    if (object->sent && !object->queued) continue;  // its row is written already
    batch.add(*object);
    if (batch.full() && !out->write(batch, error)) return false;
  }
  return out->write(batch, error) && out->finish(error);
}

}  // namespace kivra::objfile
