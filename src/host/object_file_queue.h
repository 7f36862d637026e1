// An object-file library whose writes to one file run in a thread of their
// own: create_object, add_member and write_slot naming that file are copied
// into a queue and applied, in the order they were made, to another library
// by a worker thread while the caller goes on. Every other call (any read,
// any call naming another file, a close, last_error, ...) first waits until
// every queued write is applied, then is passed on, so that it sees what the
// calls before it did.
//
// A queued write returns 0 at once: its own result is not known yet. Use the
// queue only where no caller looks at the result of these three writes. A
// failing write sets last_error() of the other library as the direct call
// would, and is seen there by the next call that waits.
//
// An exception of a queued write (std::bad_alloc, say) is thrown to the
// caller by the next write or waiting call, as the direct call would have
// thrown it; the writes queued after it are dropped, as the direct calls
// would never have been made.
//
// The first writes can be passed on directly, with no thread started, so
// that a small load pays nothing for the queue (direct_writes_for says how
// many for a report of a given size). Once warm, a write copies its texts
// into a reused record and allocates nothing.
//
// Thread-safety: used by one thread at a time, as any ObjectFiles; the
// worker touches the other library only while the caller does not.
#ifndef KIVRA_HOST_OBJECT_FILE_QUEUE_H_
#define KIVRA_HOST_OBJECT_FILE_QUEUE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/object_file.h"

namespace kivra {

class WriteQueue;

class QueuedObjectFiles : public ObjectFiles {
 public:
  // Writes passed on directly before the worker starts, in a load of a
  // report smaller than kQueuedFromBytes.
  static constexpr size_t kDirectWrites = 65536;
  // Reports from this size on are loaded with the worker from the first
  // write: their loads share the writes from the start as the largest ones
  // do; a smaller one stays with kDirectWrites, where the thread's start and
  // the working copy moving between two cores would cost more than it saves.
  static constexpr int64_t kQueuedFromBytes = int64_t{4} << 20;

  // The writes to pass on directly in a load of a report of `report_bytes`.
  static size_t direct_writes_for(int64_t report_bytes) {
    return report_bytes >= kQueuedFromBytes ? 0 : kDirectWrites;
  }

  // `inner` outlives this; `file` is the path of the file whose writes are
  // queued, as the callers spell it, and must be open for update. The writes
  // are queued until a call opens, creates, closes or discards a file (any
  // file: a path spelt otherwise may name this one); from then on every call
  // is passed on directly.
  QueuedObjectFiles(ObjectFiles& inner, std::string file, size_t direct_writes = kDirectWrites);
  // Waits for the queue; an exception of the worker is dropped here (call
  // drain() first to see it).
  ~QueuedObjectFiles() override;

  // Waits until every queued write is applied; throws what a queued write
  // threw.
  void drain() const;

  int open(std::string_view path) override;
  int open_read(std::string_view path) override;
  int create(std::string_view path) override;
  int create_replacing(std::string_view path) override;
  int close_keep(std::string_view path) override;
  int close_discard(std::string_view path) override;
  bool is_open(std::string_view path) const override;
  void after_cancel(std::string_view path) override;
  int prepare_selection(std::string_view selection, std::string_view spec) override;
  int copy_file(std::string_view source, std::string_view destination) override;

  int create_object(std::string_view file, std::string_view object) override;
  int delete_object(std::string_view file, std::string_view object) override;
  bool object_exists(std::string_view file, std::string_view object) override;
  int copy_object(std::string_view file, std::string_view object, std::string_view file2,
                  std::string_view object2) override;
  int object_names(std::string_view file, std::vector<std::string>& out) override;

  int slot_names(std::string_view file, std::string_view object, std::string& out) override;
  int first_slot_name(std::string_view file, std::string_view object, std::string& out) override;
  int slot_count(std::string_view file, std::string_view object) override;
  bool slot_exists(std::string_view file, std::string_view object, std::string_view slot) override;
  int add_member(std::string_view file, std::string_view object, std::string_view member) override;
  int delete_slot(std::string_view file, std::string_view object, std::string_view slot) override;
  int read_slot(std::string_view file, std::string_view object, std::string_view slot,
                std::string& text, double& number) override;
  int write_slot(std::string_view file, std::string_view object, std::string_view slot, char type,
                 std::string_view text, double number) override;
  int read_slots(std::string_view file, std::string_view object, SlotList& out) override;
  std::optional<std::vector<std::string>> load_members(std::string_view file,
                                                       std::string_view object) override;
  int store_members(std::string_view file, std::string_view object,
                    const std::vector<std::string>& members) override;

  const std::string& last_error() const override;
  void set_wait_notice(std::function<void(std::string_view)> notice) override;

 private:
  // Whether a write naming `file` goes into the queue; when not, the queue
  // has been drained and the write is passed on.
  bool queues(std::string_view file);
  // Drains and ends the queueing, before a call that opens or closes a file.
  ObjectFiles& file_call();
  // Drains, for any other call.
  ObjectFiles& passed_on() const;

  ObjectFiles& inner_;
  bool queueing_ = true;
  size_t direct_left_;
  std::unique_ptr<WriteQueue> queue_;
};

}  // namespace kivra

#endif  // KIVRA_HOST_OBJECT_FILE_QUEUE_H_
