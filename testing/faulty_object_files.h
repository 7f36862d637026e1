// An object-file library that fails on purpose: it passes every call to
// another library, except the Nth call of the kinds chosen, which it refuses
// with a non-zero result (after the call N the counting goes on, so only that
// one call fails). Lets tests drive the engine's error paths.
#ifndef KIVRA_TESTING_FAULTY_OBJECT_FILES_H_
#define KIVRA_TESTING_FAULTY_OBJECT_FILES_H_

#include <string>
#include <utility>

#include "host/object_file.h"

namespace kivra {

// Wraps an ObjectFiles given by the caller and can stand in for it wherever that interface is
// expected. A test sets the fail_*_at fields, runs the engine against the wrapper, and may read
// the counters to see how far it got. Calls with a body here go straight to the inner library and
// touch no counter. Files and objects live in the inner library alone; the wrapper adds only its
// counters and an error text of its own, and last_error() chooses between the two texts.
class FaultyObjectFiles : public ObjectFiles {
 public:
  explicit FaultyObjectFiles(ObjectFiles& inner) : inner_(inner) {}

  // Call numbers count from 1; 0 never fails.
  int fail_open_at = 0;
  // With 2 here the first create goes through and the second is refused. The number is held
  // against a running total, so to hit the next call in the middle of a test, set it to creates +
  // 1.
  int fail_create_at = 0;
  int fail_write_slot_at = 0;
  int fail_close_keep_at = 0;  // the file is closed, its changes discarded
  // Calls seen so far.
  int opens = 0, creates = 0, slot_writes = 0, close_keeps = 0;

  int open(std::string_view path) override;
  int open_read(std::string_view path) override;
  int create(std::string_view path) override;
  int close_keep(std::string_view path) override;
  // Not counted, so giving up a file still reaches the inner library after an injected failure.
  int close_discard(std::string_view path) override { return inner_.close_discard(path); }
  bool is_open(std::string_view path) const override { return inner_.is_open(path); }
  // Leaves creates alone: a file made this way does not shift the call number that fail_create_at
  // waits for.
  int create_replacing(std::string_view path) override { return inner_.create_replacing(path); }
  void after_cancel(std::string_view path) override { inner_.after_cancel(path); }
  int prepare_selection(std::string_view selection, std::string_view spec) override {
    return inner_.prepare_selection(selection, spec);
  }
  int copy_file(std::string_view source, std::string_view destination) override {
    return inner_.copy_file(source, destination);
  }

  int create_object(std::string_view file, std::string_view object) override {
    return inner_.create_object(file, object);
  }
  int delete_object(std::string_view file, std::string_view object) override {
    return inner_.delete_object(file, object);
  }
  bool object_exists(std::string_view file, std::string_view object) override {
    return inner_.object_exists(file, object);
  }
  int copy_object(std::string_view file, std::string_view object, std::string_view file2,
                  std::string_view object2) override {
    return inner_.copy_object(file, object, file2, object2);
  }
  int object_names(std::string_view file, std::vector<std::string>& out) override {
    return inner_.object_names(file, out);
  }
  int slot_names(std::string_view file, std::string_view object, std::string& out) override {
    return inner_.slot_names(file, object, out);
  }
  int first_slot_name(std::string_view file, std::string_view object, std::string& out) override {
    return inner_.first_slot_name(file, object, out);
  }
  int slot_count(std::string_view file, std::string_view object) override {
    return inner_.slot_count(file, object);
  }
  bool slot_exists(std::string_view file, std::string_view object, std::string_view slot) override {
    return inner_.slot_exists(file, object, slot);
  }
  // Adds a slot without counting it in slot_writes; only calls of write_slot on this wrapper
  // belong to that total.
  int add_member(std::string_view file, std::string_view object, std::string_view member) override {
    return inner_.add_member(file, object, member);
  }
  int delete_slot(std::string_view file, std::string_view object, std::string_view slot) override {
    return inner_.delete_slot(file, object, slot);
  }
  int read_slot(std::string_view file, std::string_view object, std::string_view slot,
                std::string& text, double& number) override {
    return inner_.read_slot(file, object, slot, text, number);
  }
  int write_slot(std::string_view file, std::string_view object, std::string_view slot, char type,
                 std::string_view text, double number) override;
  int read_slots(std::string_view file, std::string_view object, SlotList& out) override {
    return inner_.read_slots(file, object, out);
  }
  std::optional<std::vector<std::string>> load_members(std::string_view file,
                                                       std::string_view object) override {
    return inner_.load_members(file, object);
  }
  // One call here may store many members, yet slot_writes stays as it is.
  int store_members(std::string_view file, std::string_view object,
                    const std::vector<std::string>& members) override {
    return inner_.store_members(file, object, members);
  }

  // While injected_ is true the inner library's text is hidden, so the flag must be false again
  // before a genuine error can be read here. The result is a reference, not a copy.
  const std::string& last_error() const override {
    return injected_ ? error_ : inner_.last_error();
  }
  void set_wait_notice(std::function<void(std::string_view)> notice) override {
    inner_.set_wait_notice(std::move(notice));
  }

 private:
  // The counter comes in by reference, so one routine can serve the different kinds of call, each
  // with its own limit.
  bool inject(int& count, int fail_at, std::string_view call);

  // Not owned: the inner library must outlive this object.
  ObjectFiles& inner_;
  bool injected_ = false;
  // A member rather than a local text, because last_error() hands out a reference to it.
  std::string error_;
};

}  // namespace kivra

#endif  // KIVRA_TESTING_FAULTY_OBJECT_FILES_H_
