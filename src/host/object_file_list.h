// The list of a stored object file's objects (their ids and names) read in
// parts, each on a thread of its own through a read connection of its own,
// while the opening connection reads the first part. Internal to the SQLite
// object-file library.
//
// The parts see the file as the opening connection does: the readers start
// while that connection holds its read transaction, which keeps every other
// process from committing a change (rollback-journal files only: a file kept
// in write-ahead-log mode is never read in parts), and each reader checks
// that the path still names the file opened. A part that cannot be read so
// (no thread, a lock, another file at the path, any error) fails the whole:
// the caller then reads the rest through its own connection, which reports
// whatever is wrong with the file as a read without parts would.
#ifndef KIVRA_HOST_OBJECT_FILE_LIST_H_
#define KIVRA_HOST_OBJECT_FILE_LIST_H_

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kivra::objfile {

// The rows of one part in id order: the name of ids[i] is
// names[ends[i - 1], ends[i]) (from 0 for the first).
struct ListPart {
  std::vector<int64_t> ids;
  std::string names;
  std::vector<size_t> ends;
  std::string_view name(size_t i) const {
    const size_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(names).substr(from, ends[i] - from);
  }
};

// The file opened, as the readers must find it at its path.
struct OpenedFile {
  std::string disk_path;
  dev_t device = 0;
  ino_t inode = 0;
};

class ListReaders {
 public:
  // Starts one reader per bound: reader k reads the rows whose id is at least
  // bounds[k] and below bounds[k + 1] (the last one to the end). Null when
  // no thread could be started.
  static std::unique_ptr<ListReaders> start(const OpenedFile& file, std::vector<int64_t> bounds);
  ~ListReaders();  // waits for the readers
  ListReaders(const ListReaders&) = delete;
  ListReaders& operator=(const ListReaders&) = delete;

  // Waits for every reader: true when each read its part whole, the parts
  // then in bounds order; false when any failed.
  bool finish();
  const std::vector<ListPart>& parts() const { return parts_; }
  // The lowest id the readers read: the rows below it are the caller's.
  int64_t from() const { return bounds_.front(); }

 private:
  ListReaders() = default;
  void join();
  OpenedFile file_;
  std::vector<int64_t> bounds_;
  std::vector<ListPart> parts_;
  std::unique_ptr<bool[]> read_;  // one per part, set by its thread
  std::vector<std::thread> threads_;
};

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_LIST_H_
