// The rows of a close's changed objects encoded in a thread of its own,
// batch by batch, while the caller writes the batches encoded before: the
// encoding of the slots columns of a large close overlaps SQLite's inserts.
// Internal to the SQLite object-file library.
#ifndef KIVRA_HOST_OBJECT_FILE_ENCODER_H_
#define KIVRA_HOST_OBJECT_FILE_ENCODER_H_

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "host/object_file_memory.h"
#include "host/object_file_writer.h"

namespace kivra::objfile {

class RowEncoder {
 public:
  // The rows of the live objects of `objects`, in that order, in batches
  // that fill as the batches of one RowBatch filled in turn would. The
  // objects are only read: nobody may change them until the encoder goes.
  explicit RowEncoder(const std::vector<Object*>& objects);
  ~RowEncoder();  // stops the thread, whatever is left unencoded
  RowEncoder(const RowEncoder&) = delete;
  RowEncoder& operator=(const RowEncoder&) = delete;

  // The next batch, the caller's until the next call; null after the last.
  // An exception of the encoding (no memory) is thrown here.
  RowBatch* next();

 private:
  // Fewer objects are encoded by next() itself: a thread would not pay.
  static constexpr size_t kThreadFrom = 2 * RowBatch::kRows;
  // Fills `batch` from the next objects; false when none was left.
  bool fill(RowBatch& batch);
  void work();

  const std::vector<Object*>& objects_;
  size_t next_object_ = 0;  // the encoding's (the thread's, while there is one)
  // The caller holds batch handed_ - 1; the thread fills batch produced_
  // while it is below handed_ + 2: three batches go round.
  std::array<RowBatch, 3> batches_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t produced_ = 0;
  size_t handed_ = 0;
  bool finished_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_ENCODER_H_
