// Writing the rows of objects: batches of encoded rows and their inserts, new
// files written into a temporary file, and the early writer that writes a
// large created file in a thread of its own while the run goes on. Internal
// to the SQLite object-file library.
#ifndef KIVRA_HOST_OBJECT_FILE_WRITER_H_
#define KIVRA_HOST_OBJECT_FILE_WRITER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/object_file_memory.h"
#include "host/object_file_row.h"
#include "host/sqlite_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kivra::objfile {

// The definition of a table of objects of schema version 2 named `table`.
std::string objects_table_sql(std::string_view table);

// A buffer of bytes that grows and is reused. Growing keeps what is in it
// and clears nothing beyond it: the caller writes into the room it asked for.
class ByteBuffer {
 public:
  // `first_capacity`: the size of the first allocation.
  explicit ByteBuffer(size_t first_capacity = size_t{64} << 10) : first_capacity_(first_capacity) {}
  // Room for `n` more bytes after the first size() ones.
  char* room(size_t n);
  // The first `size` bytes are in use; at most size() plus the room asked for.
  void set_size(size_t size) { size_ = size; }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0, capacity_ = 0;
  size_t first_capacity_;
};

// Rows of objects to be written together: their names and slots columns,
// encoded when added, back to back in one buffer that is reused. A batch is
// full at about a thousand rows or 1 MB of text.
class RowBatch {
 public:
  static constexpr size_t kRows = 1024;
  static constexpr size_t kBytes = 1u << 20;

  void add(const Object& object);
  void add(int64_t id, std::string_view name, std::span<const SlotView> slots);
  bool full() const { return rows_.size() >= kRows || text_.size() >= kBytes; }
  bool empty() const { return rows_.empty(); }
  size_t bytes() const { return text_.size(); }
  void clear();

 private:
  friend class RowInserter;
  struct Row {
    int64_t id;
    size_t name_at, name_size, slots_at, slots_size;
  };
  template <class Slots>
  void add_row(int64_t id, std::string_view name, const Slots& slots);
  ByteBuffer text_;
  std::vector<Row> rows_;
};

// Copies of objects as they were when taken, to be encoded as rows later and
// elsewhere: each object's id, name and slots (names, texts, numbers) back to
// back in one buffer that is reused, so that taking one costs a few copies.
// A batch is full at about a thousand objects or 1 MB.
class SnapshotBatch {
 public:
  void add(const Object& object);
  bool full() const { return objects_ >= RowBatch::kRows || bytes_.size() >= RowBatch::kBytes; }
  bool empty() const { return objects_ == 0; }
  size_t bytes() const { return bytes_.size(); }
  void clear();
  // Adds the rows of the objects taken, in the order taken, to `rows`.
  void encode(RowBatch& rows);

 private:
  // Each object: its header, then a header per slot, then its name and the
  // slots' names and texts. Headers are copied in and out with memcpy, so
  // they need no alignment.
  struct ObjectHeader {
    int64_t id;
    size_t name_size, slot_count;
  };
  struct SlotHeader {
    double number;
    size_t name_size, text_size;
  };
  // Room for a full batch from the start: batches are taken for large files.
  ByteBuffer bytes_{RowBatch::kBytes + (size_t{64} << 10)};
  size_t objects_ = 0;
  std::vector<SlotView> views_;  // scratch of encode()
};

// Writes batches into a table of objects, replacing the rows of the same ids:
// kRowsPerStatement rows to a statement while they last, then one at a time
// (a statement run costs about as much as a few rows).
class RowInserter {
 public:
  static constexpr size_t kRowsPerStatement = 64;

  // `path` names the file in messages.
  RowInserter(sqlite3* db, std::string_view table, const std::string& path);
  ~RowInserter();
  RowInserter(const RowInserter&) = delete;
  RowInserter& operator=(const RowInserter&) = delete;

  bool ok() const { return many_ && one_; }
  // Writes the rows of `batch` and empties it.
  bool write(RowBatch& batch, std::string& error);

 private:
  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* many_ = nullptr;
  sqlite3_stmt* one_ = nullptr;
};

// A new object file being written: a temporary file next to its path
// (NAME.kvo.tmp-...), in one transaction, without journal and without
// flushes until finish() flushes it and renames it over NAME.kvo. The
// temporary file is removed when the NewFile goes unfinished.
class NewFile {
 public:
  static std::unique_ptr<NewFile> create(const std::string& disk_path, bool sync,
                                         std::string& error);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool write(RowBatch& batch, std::string& error) { return inserter_->write(batch, error); }
  bool remove(int64_t id, std::string& error);
  // Commits what is written so far (and flushes it when `sync`), so that the
  // final commit and flush have less to do.
  bool checkpoint(std::string& error);
  // Where finish() may put the file: by default only where no file exists.
  void set_install(Install how) { install_ = how; }
  bool finish(std::string& error);

 private:
  NewFile() = default;
  sqlite3* db_ = nullptr;
  std::string tmp_, disk_path_;
  bool sync_ = true;
  bool finished_ = false;
  Install install_ = Install::kOnlyIfAbsent;
  std::unique_ptr<RowInserter> inserter_;
  sqlite3_stmt* delete_ = nullptr;
};

// Writes the rows of a created file in a thread that owns the temporary
// file's connection. The caller offers an object when it moves on from it:
// the object is copied at once (a snapshot; the writer never touches the
// working copy) and handed over a batch at a time; the writer encodes the
// rows. The queue is bounded: the caller waits when the writer is that far
// behind.
//
// Thread-safety: one caller thread calls offer and finish (and destroys the
// writer); the writer thread is the writer's own. They share only the queue,
// its spare batches and the error, under mutex_. After finish the file and
// its connection belong to the caller's thread again.
class EarlyWriter {
 public:
  // Makes the temporary file and starts the thread; null when either cannot
  // be done (the close then writes everything, or says why it cannot).
  static std::unique_ptr<EarlyWriter> start(const std::string& disk_path, bool sync);
  // Stops the thread; an unfinished temporary file is removed.
  ~EarlyWriter();
  EarlyWriter(const EarlyWriter&) = delete;
  EarlyWriter& operator=(const EarlyWriter&) = delete;

  // Takes a copy of `object`; false when the writer has failed (nothing taken).
  bool offer(const Object& object);
  // Waits for every row handed over to be written and gives the file back to
  // the caller's thread; null, with `error` set, when the writer failed.
  std::unique_ptr<NewFile> finish(std::string& error);

 private:
  // Bytes of snapshots waiting for the writer at most: enough to ride out
  // the writer's flushes (a few MB a flush) without holding the caller up.
  static constexpr size_t kMaxQueuedBytes = 16u << 20;
  // The writer commits (and flushes) after about this many bytes of rows.
  static constexpr size_t kCheckpointBytes = 4u << 20;

  EarlyWriter();
  void run();
  void fail(std::string error);
  void hand_over();
  void stop(bool cancel);

  std::unique_ptr<SnapshotBatch> gathering_;  // the caller's
  std::mutex mutex_;
  std::condition_variable work_;                       // the writer waits for batches
  std::condition_variable room_;                       // the caller waits for room in the queue
  std::deque<std::unique_ptr<SnapshotBatch>> queue_;   // guarded by mutex_
  size_t queued_bytes_ = 0;                            // guarded by mutex_
  std::vector<std::unique_ptr<SnapshotBatch>> spare_;  // guarded by mutex_
  bool stopping_ = false;                              // guarded by mutex_
  bool cancelled_ = false;                             // guarded by mutex_
  std::string error_;                                  // guarded by mutex_
  std::atomic<bool> failed_{false};
  std::unique_ptr<NewFile> file_;  // the writer thread's while it runs
  std::thread thread_;
};

// Writes a created file whole: the rows the early writer has not written (or
// that changed since), deletions of rows it wrote for objects deleted since,
// then the commit, the flush and the rename over its path.
bool write_new_file(FileCopy& file, std::string& error);

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_WRITER_H_
