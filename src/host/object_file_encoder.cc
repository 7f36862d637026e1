/*
 * Encodes live objects into row batches ahead of a caller that drains them with next(). One worker
 * fills three batches in rotation; produced_ and handed_, both guarded by mutex_, tell whose each
 * batch is, while next_object_ belongs to whoever encodes. With few objects or no thread, next()
 * fills the first batch itself on each call.
 */
#include "host/object_file_encoder.h"

#include <system_error>

namespace kivra::objfile {

RowEncoder::RowEncoder(const std::vector<Object*>& objects) : objects_(objects) {
  if (objects_.size() < kThreadFrom) return;
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: next() encodes each batch itself.
  }
}

RowEncoder::~RowEncoder() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// True even when the objects passed over were all dead, so a batch handed out may be empty; false
// alone means the end.
bool RowEncoder::fill(RowBatch& batch) {
  batch.clear();
  bool any = false;
  while (next_object_ < objects_.size() && !batch.full()) {
    const Object& object = *objects_[next_object_++];
    any = true;
    if (!object.dead) batch.add(object);
  }
  return any;
}

void RowEncoder::work() {
  for (;;) {
    size_t p;
    {
      std::unique_lock lock(mutex_);
      // With handed_ at 5 the caller holds batch 4, in slot 1. Batch 7 falls in slot 1 too, so it
      // waits until handed_ is 6.
      changed_.wait(lock, [this] { return stop_ || produced_ < handed_ + 2; });
      if (stop_) return;
      p = produced_;
    }
    bool filled = false;
    std::exception_ptr failure;
    try {
      filled = fill(batches_[p % batches_.size()]);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      if (filled && !failure) ++produced_;
      // Set under the same lock as the last produced_; next() tests produced_ first, so batches
      // made before the end or a failure still go out.
      finished_ = !filled || failure || next_object_ == objects_.size();
      failure_ = failure;
    }
    changed_.notify_all();
    if (!filled || failure || next_object_ == objects_.size()) return;
  }
}

RowBatch* RowEncoder::next() {
  if (!thread_.joinable()) {
    RowBatch& batch = batches_[0];
    return fill(batch) ? &batch : nullptr;
  }
  std::unique_lock lock(mutex_);
  changed_.notify_all();  // the batch handed out last is free again
  changed_.wait(lock, [this] { return produced_ > handed_ || finished_; });
  if (produced_ > handed_) {
    RowBatch* batch = &batches_[handed_ % batches_.size()];
    ++handed_;
    changed_.notify_all();
    return batch;
  }
  if (failure_) std::rethrow_exception(failure_);
  return nullptr;
}

}  // namespace kivra::objfile
