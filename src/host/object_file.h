// The object-file library: files of named objects, each an ordered set of
// named slots holding a text (any bytes) and a number.
//
// A file is named by a path without extension; the file on disk is that path
// followed by ".kvo". A file is opened before use and closed after. Writes go
// to a working copy in memory; closing with keep writes every change in one
// transaction, closing with discard leaves the file on disk as it was.
//
// Result conventions follow what the loader expects of the host library:
// file calls return 0 on success and non-zero on failure; predicates return
// non-zero for true. A call naming a file that is not open is refused with a
// non-zero result and changes nothing; last_error() then says why.
#ifndef KIVRA_HOST_OBJECT_FILE_H_
#define KIVRA_HOST_OBJECT_FILE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivra {

inline constexpr std::string_view kObjectFileExtension = ".kvo";

// Status of read_slot.
inline constexpr int kSlotRead = 0;
inline constexpr int kSlotAbsent = 1;  // the object or the slot does not exist
inline constexpr int kSlotFileNotOpen = 2;
inline constexpr int kSlotReadFailed = 3;  // the file on disk could not be read

// Every slot of an object, in slot order: names[i] holds texts[i] and numbers[i].
struct SlotList {
  std::vector<std::string> names;
  std::vector<std::string> texts;
  std::vector<double> numbers;
};

// Thread-safety: an ObjectFiles is used by one thread at a time (the run's);
// calls from several threads at once must be serialised by the caller. The
// SQLite library may write a created file in a thread of its own
// (ObjectFileOptions::early_writing_from); that thread touches only its own
// copy of the rows, never the caller's working copy, and is joined before
// the file's close returns.
class ObjectFiles {
 public:
  virtual ~ObjectFiles() = default;

  // Files.
  virtual int open(std::string_view path) = 0;       // existing file, for update
  virtual int open_read(std::string_view path) = 0;  // existing file, read only
  virtual int create(std::string_view path) = 0;     // a new empty file, opened
  // A new empty file that replaces the existing object file at `path` when
  // kept; until then (and after a discard) the old file stays as it was. A
  // file there that is not a kivra object file is refused.
  virtual int create_replacing(std::string_view path) { return create(path); }
  virtual int close_keep(std::string_view path) = 0;
  virtual int close_discard(std::string_view path) = 0;
  virtual bool is_open(std::string_view path) const = 0;
  // After a cancelled run: removes the file when this process created it and
  // never kept it. Nothing else is relied on.
  virtual void after_cancel(std::string_view path) = 0;
  // Selection step before a load; 0 when the load may go on.
  virtual int prepare_selection(std::string_view selection, std::string_view spec) = 0;
  // Copies a whole closed file; 0 when copied.
  virtual int copy_file(std::string_view source, std::string_view destination) = 0;

  // Objects.
  virtual int create_object(std::string_view file,
                            std::string_view object) = 0;  // keeps an existing one
  virtual int delete_object(std::string_view file,
                            std::string_view object) = 0;  // absent is no error
  virtual bool object_exists(std::string_view file, std::string_view object) = 0;
  virtual int copy_object(std::string_view file, std::string_view object, std::string_view file2,
                          std::string_view object2) = 0;
  // Object names of a file in file order.
  virtual int object_names(std::string_view file, std::vector<std::string>& out) = 0;

  // Slots.
  // The slot names in slot order as a text list (each name followed by '\n');
  // non-zero, with `out` emptied, when the object cannot be listed.
  virtual int slot_names(std::string_view file, std::string_view object, std::string& out) = 0;
  virtual int first_slot_name(std::string_view file, std::string_view object, std::string& out) = 0;
  virtual int slot_count(std::string_view file, std::string_view object) = 0;
  virtual bool slot_exists(std::string_view file, std::string_view object,
                           std::string_view slot) = 0;
  // Adds an empty slot named `member` (a member of the object); an existing slot is kept.
  virtual int add_member(std::string_view file, std::string_view object,
                         std::string_view member) = 0;
  virtual int delete_slot(std::string_view file, std::string_view object,
                          std::string_view slot) = 0;
  // The slot's text and number; the text is empty and the number 0 when the
  // slot or object is absent. Returns one of the kSlot* statuses.
  virtual int read_slot(std::string_view file, std::string_view object, std::string_view slot,
                        std::string& text, double& number) = 0;
  // Writes a slot, creating the object and the slot when absent. Type 'c'
  // replaces the text, 'x' appends it as a further line (no leading empty line
  // when the slot is empty), 'f' stores a number with its text.
  virtual int write_slot(std::string_view file, std::string_view object, std::string_view slot,
                         char type, std::string_view text, double number) = 0;
  // Every slot of the object at once, into `out` (emptied first). Returns
  // one of the kSlot* statuses; `out` stays empty unless kSlotRead.
  virtual int read_slots(std::string_view file, std::string_view object, SlotList& out) = 0;
  // Member lists: the slot names of an object; nullopt when the file is not open.
  virtual std::optional<std::vector<std::string>> load_members(std::string_view file,
                                                               std::string_view object) = 0;
  // The object's slots become `members`, each with an empty text; the object
  // is created when missing.
  virtual int store_members(std::string_view file, std::string_view object,
                            const std::vector<std::string>& members) = 0;

  virtual const std::string& last_error() const = 0;

  // Tells `notice` when a close with keep has to wait for another process
  // that holds the file (the wait is bounded; see ObjectFileOptions). Empty:
  // nobody is told.
  virtual void set_wait_notice(std::function<void(std::string_view)> notice) { (void)notice; }
};

// The SQLite-backed library used by the command line and the exported entry points.
std::unique_ptr<ObjectFiles> make_sqlite_object_files();

struct ObjectFileOptions {
  // Flush to the disk at every close with keep, so that a power failure
  // cannot lose a kept file. Tests and fuzzing may turn it off: a killed
  // process still leaves every file whole.
  bool sync = true;
  // A created file holding this many objects starts being written early, in
  // a thread of its own, while the run goes on (0: written only when kept).
  // Small files never start a thread; tests may lower it.
  size_t early_writing_from = 4096;
  // How long a close with keep waits for another process that reads or
  // writes the file before it fails with "is in use by another process".
  int lock_wait_ms = 5000;
};
std::unique_ptr<ObjectFiles> make_sqlite_object_files(const ObjectFileOptions& options);

// Path of the file on disk for an object-file path.
std::string object_file_disk_path(std::string_view path);

}  // namespace kivra

#endif  // KIVRA_HOST_OBJECT_FILE_H_
