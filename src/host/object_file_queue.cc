#include "host/object_file_queue.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/same_text.h"

namespace kivra {

// The kinds of queued writes.
enum class WriteKind : unsigned char { kCreateObject, kAddMember, kWriteSlot };

// A queued write as it lies in a batch: this head, then the texts of the
// object, the slot (or the member) and the value, back to back, then room
// up to the next head's alignment.
struct WriteHead {
  uint32_t object_size, slot_size, text_size;
  WriteKind kind;
  char type;
  double number;

  static size_t aligned(size_t size) {
    return (size + alignof(WriteHead) - 1) & ~(alignof(WriteHead) - 1);
  }
};

// Copies s[0, n) to d; texts of up to 32 bytes (names, numbers) without the
// call of memcpy.
[[gnu::always_inline]] inline void copy_text(char* d, const char* s, size_t n) {
  if (n > 32) {
    std::memcpy(d, s, n);
  } else {
    copy_short_text(d, s, n);
  }
}

// Writes handed to the worker together, so that the two threads meet once
// a batch and not once a write; packed in one buffer that is reused, so that
// the caller writes them in order into memory it wrote before.
struct WriteBatch {
  static constexpr size_t kBytes = size_t{256} << 10;  // full from here on
  std::unique_ptr<char[]> bytes;
  size_t used = 0, capacity = 0;

  // Room for `n` more bytes.
  char* room(size_t n) {
    if (used + n > capacity) {
      const size_t grown = std::max(used + n, 2 * kBytes);
      auto bigger = std::make_unique_for_overwrite<char[]>(grown);
      if (used > 0) std::memcpy(bigger.get(), bytes.get(), used);
      bytes = std::move(bigger);
      capacity = grown;
    }
    return bytes.get() + used;
  }
};

// The queue and its worker. The caller fills one batch at a time; a full one
// goes to the worker, which applies the batches in order and gives them back
// for reuse. At most kBatches exist: a caller ahead of the worker by that
// much waits for it.
class WriteQueue {
 public:
  static constexpr size_t kBatches = 4;

  WriteQueue(ObjectFiles& inner, std::string file) : inner_(inner), file_(std::move(file)) {}
  ~WriteQueue() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    if (worker_.joinable()) worker_.join();
  }

  const std::string& file() const { return file_; }
  bool started() const { return worker_.joinable(); }
  // Starts the worker; false when no thread can be had (the writes are
  // then made directly).
  bool start() {
    assert(!started());
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Queues a write; throws what an earlier one threw.
  void push(WriteKind kind, std::string_view object, std::string_view slot = {},
            std::string_view text = {}, char type = 0, double number = 0) {
    assert(started());
    if (failed_.load(std::memory_order_relaxed)) drain();  // throws the failure
    if (!filling_) filling_ = take_spare();
    const size_t size =
        WriteHead::aligned(sizeof(WriteHead) + object.size() + slot.size() + text.size());
    char* at = filling_->room(size);
    // The lines ahead are asked for now: the worker read them last.
    __builtin_prefetch(at + 512, 1);
    WriteHead* head = new (at) WriteHead;
    head->object_size = static_cast<uint32_t>(object.size());
    head->slot_size = static_cast<uint32_t>(slot.size());
    head->text_size = static_cast<uint32_t>(text.size());
    head->kind = kind;
    head->type = type;
    head->number = number;
    at += sizeof(WriteHead);
    for (std::string_view piece : {object, slot, text}) {
      copy_text(at, piece.data(), piece.size());
      at += piece.size();
    }
    filling_->used += size;
    if (filling_->used >= WriteBatch::kBytes) hand_over();
  }

  // Waits until every write handed over or being filled is applied; then
  // throws the failure of a write, if any.
  void drain() {
    if (filling_ && filling_->used > 0) hand_over();
    if (!pending_) return;
    std::exception_ptr failure;
    {
      std::unique_lock lock(mutex_);
      idle_.wait(lock, [this] { return ready_.empty() && !busy_; });
      failure = std::exchange(failure_, nullptr);
      failed_.store(false, std::memory_order_relaxed);
    }
    pending_ = false;
    if (failure) std::rethrow_exception(failure);
  }

 private:
  [[gnu::noinline]] void hand_over() {
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(filling_));
    }
    pending_ = true;
    work_.notify_one();
  }

  [[gnu::noinline]] std::unique_ptr<WriteBatch> take_spare() {
    std::unique_lock lock(mutex_);
    if (spare_.empty() && batches_ < kBatches) {
      ++batches_;
      return std::make_unique<WriteBatch>();
    }
    idle_.wait(lock, [this] { return !spare_.empty(); });
    auto batch = std::move(spare_.back());
    spare_.pop_back();
    return batch;
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || !ready_.empty(); });
      if (ready_.empty()) return;
      std::unique_ptr<WriteBatch> batch = std::move(ready_.front());
      ready_.pop_front();
      busy_ = true;
      // After a failure the writes that followed it are dropped.
      const bool skip = failure_ != nullptr;
      lock.unlock();
      std::exception_ptr failure = skip ? nullptr : apply(*batch);
      batch->used = 0;
      lock.lock();
      if (failure) {
        failure_ = failure;
        failed_.store(true, std::memory_order_relaxed);
      }
      spare_.push_back(std::move(batch));
      busy_ = false;
      idle_.notify_one();
    }
  }

  std::exception_ptr apply(const WriteBatch& batch);

  ObjectFiles& inner_;
  const std::string file_;
  // The caller's.
  std::unique_ptr<WriteBatch> filling_;
  bool pending_ = false;  // batches were handed over since the last drain
  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::deque<std::unique_ptr<WriteBatch>> ready_;
  std::vector<std::unique_ptr<WriteBatch>> spare_;
  size_t batches_ = 0;
  bool busy_ = false, stop_ = false;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};  // failure_ is set: read by the caller without the lock
  std::thread worker_;
};

std::exception_ptr WriteQueue::apply(const WriteBatch& batch) {
  try {
    for (const char* at = batch.bytes.get(); at < batch.bytes.get() + batch.used;) {
      WriteHead head;
      std::memcpy(&head, at, sizeof head);
      at += sizeof head;
      const std::string_view object(at, head.object_size);
      const std::string_view slot(at + head.object_size, head.slot_size);
      const std::string_view text(at + head.object_size + head.slot_size, head.text_size);
      at = batch.bytes.get() +
           WriteHead::aligned(static_cast<size_t>(text.data() + text.size() - batch.bytes.get()));
      switch (head.kind) {
        case WriteKind::kCreateObject: inner_.create_object(file_, object); break;
        case WriteKind::kAddMember: inner_.add_member(file_, object, slot); break;
        case WriteKind::kWriteSlot:
          inner_.write_slot(file_, object, slot, head.type, text, head.number);
          break;
      }
    }
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

QueuedObjectFiles::QueuedObjectFiles(ObjectFiles& inner, std::string file, size_t direct_writes)
    : inner_(inner), direct_left_(direct_writes),
      queue_(std::make_unique<WriteQueue>(inner, std::move(file))) {}

QueuedObjectFiles::~QueuedObjectFiles() {
  try {
    queue_->drain();
  } catch (...) {
    // The run that made the write is ending already.
  }
}

void QueuedObjectFiles::drain() const { queue_->drain(); }

bool QueuedObjectFiles::queues(std::string_view file) {
  if (!queueing_ || !same_text(file, queue_->file())) {
    queue_->drain();
    return false;
  }
  if (queue_->started()) return true;
  if (direct_left_ > 0) {
    --direct_left_;
    return false;
  }
  queueing_ = queue_->start();
  return queueing_;
}

ObjectFiles& QueuedObjectFiles::file_call() {
  queue_->drain();
  queueing_ = false;
  return inner_;
}

ObjectFiles& QueuedObjectFiles::passed_on() const {
  queue_->drain();
  return inner_;
}

// Files.

int QueuedObjectFiles::open(std::string_view path) { return file_call().open(path); }
int QueuedObjectFiles::open_read(std::string_view path) { return file_call().open_read(path); }
int QueuedObjectFiles::create(std::string_view path) { return file_call().create(path); }
int QueuedObjectFiles::create_replacing(std::string_view path) {
  return file_call().create_replacing(path);
}
int QueuedObjectFiles::close_keep(std::string_view path) { return file_call().close_keep(path); }
int QueuedObjectFiles::close_discard(std::string_view path) {
  return file_call().close_discard(path);
}
bool QueuedObjectFiles::is_open(std::string_view path) const { return passed_on().is_open(path); }
void QueuedObjectFiles::after_cancel(std::string_view path) { file_call().after_cancel(path); }
int QueuedObjectFiles::prepare_selection(std::string_view selection, std::string_view spec) {
  return file_call().prepare_selection(selection, spec);
}
int QueuedObjectFiles::copy_file(std::string_view source, std::string_view destination) {
  return file_call().copy_file(source, destination);
}

// Objects.

int QueuedObjectFiles::create_object(std::string_view file, std::string_view object) {
  if (!queues(file)) return inner_.create_object(file, object);
  queue_->push(WriteKind::kCreateObject, object);
  return 0;
}
int QueuedObjectFiles::delete_object(std::string_view file, std::string_view object) {
  return passed_on().delete_object(file, object);
}
bool QueuedObjectFiles::object_exists(std::string_view file, std::string_view object) {
  return passed_on().object_exists(file, object);
}
int QueuedObjectFiles::copy_object(std::string_view file, std::string_view object,
                                   std::string_view file2, std::string_view object2) {
  return passed_on().copy_object(file, object, file2, object2);
}
int QueuedObjectFiles::object_names(std::string_view file, std::vector<std::string>& out) {
  return passed_on().object_names(file, out);
}

// Slots.

int QueuedObjectFiles::slot_names(std::string_view file, std::string_view object,
                                  std::string& out) {
  return passed_on().slot_names(file, object, out);
}
int QueuedObjectFiles::first_slot_name(std::string_view file, std::string_view object,
                                       std::string& out) {
  return passed_on().first_slot_name(file, object, out);
}
int QueuedObjectFiles::slot_count(std::string_view file, std::string_view object) {
  return passed_on().slot_count(file, object);
}
bool QueuedObjectFiles::slot_exists(std::string_view file, std::string_view object,
                                    std::string_view slot) {
  return passed_on().slot_exists(file, object, slot);
}
int QueuedObjectFiles::add_member(std::string_view file, std::string_view object,
                                  std::string_view member) {
  if (!queues(file)) return inner_.add_member(file, object, member);
  queue_->push(WriteKind::kAddMember, object, member);
  return 0;
}
int QueuedObjectFiles::delete_slot(std::string_view file, std::string_view object,
                                   std::string_view slot) {
  return passed_on().delete_slot(file, object, slot);
}
int QueuedObjectFiles::read_slot(std::string_view file, std::string_view object,
                                 std::string_view slot, std::string& text, double& number) {
  return passed_on().read_slot(file, object, slot, text, number);
}
int QueuedObjectFiles::write_slot(std::string_view file, std::string_view object,
                                  std::string_view slot, char type, std::string_view text,
                                  double number) {
  if (!queues(file)) return inner_.write_slot(file, object, slot, type, text, number);
  queue_->push(WriteKind::kWriteSlot, object, slot, text, type, number);
  return 0;
}
int QueuedObjectFiles::read_slots(std::string_view file, std::string_view object, SlotList& out) {
  return passed_on().read_slots(file, object, out);
}
std::optional<std::vector<std::string>> QueuedObjectFiles::load_members(std::string_view file,
                                                                        std::string_view object) {
  return passed_on().load_members(file, object);
}
int QueuedObjectFiles::store_members(std::string_view file, std::string_view object,
                                     const std::vector<std::string>& members) {
  return passed_on().store_members(file, object, members);
}

const std::string& QueuedObjectFiles::last_error() const { return passed_on().last_error(); }
void QueuedObjectFiles::set_wait_notice(std::function<void(std::string_view)> notice) {
  passed_on().set_wait_notice(std::move(notice));
}

}  // namespace kivra
