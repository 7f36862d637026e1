/*
 * Passes file calls on to inner_ but makes a chosen one fail by its number: inject counts the call
 * and, when the count matches, the method returns 1 in place of the inner result.
 */
#include "testing/faulty_object_files.h"

namespace kivra {

bool FaultyObjectFiles::inject(int& count, int fail_at, std::string_view call) {
  ++count;
  // Counting starts at 1, and a fail_at of 0 injects nothing. open and open_read share a counter,
  // so fail_open_at 2 also hits an open_read that follows one open.
  injected_ = fail_at > 0 && count == fail_at;
  if (injected_) error_ = "injected fault: " + std::string(call) + " " + std::to_string(count);
  return injected_;
}

int FaultyObjectFiles::open(std::string_view path) {
  return inject(opens, fail_open_at, "open") ? 1 : inner_.open(path);
}

int FaultyObjectFiles::open_read(std::string_view path) {
  return inject(opens, fail_open_at, "open") ? 1 : inner_.open_read(path);
}

int FaultyObjectFiles::create(std::string_view path) {
  return inject(creates, fail_create_at, "create") ? 1 : inner_.create(path);
}

int FaultyObjectFiles::close_keep(std::string_view path) {
  if (!inject(close_keeps, fail_close_keep_at, "close_keep")) return inner_.close_keep(path);
  // The injected failure still closes through inner_, discarding instead of keeping.
  inner_.close_discard(path);
  return 1;
}

int FaultyObjectFiles::write_slot(std::string_view file, std::string_view object,
                                  std::string_view slot, char type, std::string_view text,
                                  double number) {
  if (inject(slot_writes, fail_write_slot_at, "write_slot")) return 1;
  return inner_.write_slot(file, object, slot, type, text, number);
}

}  // namespace kivra
