// The SQLite object-file library. Each open file has a working copy in
// memory (object_file_memory.h) that is filled object by object from the file
// as the run reaches its objects; every call works on that copy, and closing
// with keep writes what changed in one transaction (sqlite_store.h); a large
// created file is written by a thread of its own while the run goes on
// (object_file_writer.h).
#include "host/object_file.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/disk_files.h"
#include "host/object_file_memory.h"
#include "host/object_file_writer.h"
#include "host/sqlite_store.h"

namespace kivra {

std::string object_file_disk_path(std::string_view path) {
  std::string disk(path);
  disk.append(kObjectFileExtension);
  return disk;
}

namespace {

using objfile::FileCopy;
using objfile::NameMap;
using objfile::Object;
using objfile::Slot;

// The same file reached under two spellings of its path shares one working copy.
std::string normalise(const std::string& disk_path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(disk_path, ec);
  if (ec) return disk_path;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : canonical).string();
}

class SqliteObjectFiles final : public ObjectFiles {
 public:
  explicit SqliteObjectFiles(const ObjectFileOptions& options) : options_(options) {
    wait_.limit_ms = options.lock_wait_ms;
  }

  int open(std::string_view path) override { return open_file(path, false); }
  int open_read(std::string_view path) override { return open_file(path, true); }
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

  const std::string& last_error() const override { return error_; }
  void set_wait_notice(std::function<void(std::string_view)> notice) override {
    wait_.notice = std::move(notice);
  }

 private:
  int open_file(std::string_view path, bool read_only);
  int create_file(std::string_view path, bool replacing);
  // The open file of `path`, or null. The file of the latest lookup is tried
  // first: a run makes many calls on one file in a row.
  FileCopy* find_file(std::string_view path) const {
    const Recent& latest = recent_[latest_];
    if (latest.file != nullptr && objfile::same_name(latest.path, path)) return latest.file;
    return look_up_file(path);
  }
  FileCopy* look_up_file(std::string_view path) const;
  // The open file of `path`; null, with the error set, when it is not open.
  FileCopy* readable(std::string_view path) {
    FileCopy* file = find_file(path);
    if (!file) error_ = object_file_disk_path(path) + ": the object file is not open";
    return file;
  }
  FileCopy* writable(std::string_view path);
  // The object with its slots in memory; null when absent or unreadable
  // (`failed` tells which).
  Object* loaded_object(FileCopy& file, std::string_view name, bool& failed);
  // `object` with its slots in memory; null when they cannot be read.
  Object* load(FileCopy& file, Object& object) {
    return object.loaded || file.store->load_slots(object, error_) ? &object : nullptr;
  }
  // Whether writing `slot` holding `text` and `number` into `object` leaves
  // it as stored, found so in its row without loading its slots
  // (SqliteStore::check_write). `failed` when the row cannot be read.
  bool stays_as_stored(FileCopy& file, Object& object, std::string_view slot, std::string_view text,
                       double number, bool& failed);
  void drop(FileCopy* file);
  int fail(std::string message) {
    error_ = std::move(message);
    return 1;
  }

  // Records in `file` that a write was dropped because its object cannot be
  // read (error_ says why); returns 1.
  int write_lost(FileCopy& file) {
    if (file.lost_write.empty()) file.lost_write = error_;
    return 1;
  }

  ObjectFileOptions options_;
  objfile::LockWait wait_;
  NameMap<std::unique_ptr<FileCopy>> files_;  // by normalised disk path
  mutable NameMap<FileCopy*> aliases_;        // by the path as the calls spell it
  // The latest lookups, tried before any hashing: a run alternates between
  // a few files (the specification and the output object file).
  struct Recent {
    std::string path;
    FileCopy* file = nullptr;
  };
  mutable std::array<Recent, 4> recent_;
  mutable size_t next_recent_ = 0;
  mutable size_t latest_ = 0;  // the entry of the latest lookup
  std::string error_;
};

FileCopy* SqliteObjectFiles::look_up_file(std::string_view path) const {
  for (size_t i = 0; i < recent_.size(); ++i) {
    if (recent_[i].file && objfile::same_name(recent_[i].path, path)) {
      latest_ = i;
      return recent_[i].file;
    }
  }
  FileCopy* file = nullptr;
  if (auto it = aliases_.find(path); it != aliases_.end()) {
    file = it->second;
  } else if (!files_.empty()) {
    auto f = files_.find(normalise(object_file_disk_path(path)));
    if (f == files_.end()) return nullptr;
    file = f->second.get();
    aliases_.emplace(std::string(path), file);
  } else {
    return nullptr;
  }
  latest_ = next_recent_;
  Recent& slot = recent_[next_recent_];
  next_recent_ = (next_recent_ + 1) % recent_.size();
  slot.path.assign(path);
  slot.file = file;
  return file;
}

FileCopy* SqliteObjectFiles::writable(std::string_view path) {
  FileCopy* file = readable(path);
  if (file && file->read_only) {
    error_ = file->disk_path + ": the object file is open for reading only";
    return nullptr;
  }
  return file;
}

// Whether a slot holds `text` and `number` already (the bits of the number,
// so that a NaN or a negative zero written again counts as the same).
bool same_value(const Slot& slot, std::string_view text, double number) {
  return slot.text.view() == text && std::memcmp(&slot.number, &number, sizeof number) == 0;
}

// Whether `object` holds exactly the member slots that store_members would
// make of `members`: each name once, in order, with an empty text and no number.
bool same_members(const Object& object, const std::vector<std::string>& members) {
  size_t i = 0;
  for (const std::string& name : members) {
    if (i < object.slots.size() && object.slots[i].name.view() == name) {
      if (!same_value(object.slots[i++], "", 0)) return false;
      continue;
    }
    // Only a name given twice may be met again: it was placed already.
    const int at = object.find(name);
    if (at < 0 || static_cast<size_t>(at) >= i) return false;
  }
  return i == object.slots.size();
}

Object* SqliteObjectFiles::loaded_object(FileCopy& file, std::string_view name, bool& failed) {
  failed = false;
  Object* object = file.find(name);
  if (!object || object->loaded) return object;
  if (!file.store->load_slots(*object, error_)) {
    failed = true;
    return nullptr;
  }
  return object;
}

bool SqliteObjectFiles::stays_as_stored(FileCopy& file, Object& object, std::string_view slot,
                                        std::string_view text, double number, bool& failed) {
  failed = false;
  if (object.loaded) return false;
  switch (file.store->check_write(object, slot, text, number, error_)) {
    case objfile::SqliteStore::RowWrite::kUnchanged: return true;
    case objfile::SqliteStore::RowWrite::kChanges: return false;
    case objfile::SqliteStore::RowWrite::kFailed: failed = true; return false;
  }
  return false;
}

void SqliteObjectFiles::drop(FileCopy* file) {
  std::erase_if(aliases_, [file](const auto& alias) { return alias.second == file; });
  for (Recent& r : recent_) {
    r.file = nullptr;
    r.path.clear();
  }
  files_.erase(file->key);
}

// Files.

int SqliteObjectFiles::open_file(std::string_view path, bool read_only) {
  if (FileCopy* open = find_file(path)) {
    if (!read_only && open->read_only) {
      return fail(open->disk_path + ": the object file is already open for reading only");
    }
    return 0;
  }
  auto file = std::make_unique<FileCopy>();
  file->disk_path = object_file_disk_path(path);
  file->key = normalise(file->disk_path);
  file->read_only = read_only;
  if (!read_only) remove_stale_temporaries(file->disk_path);
  file->store = objfile::SqliteStore::open(file->disk_path, !read_only, options_.sync, error_);
  if (!file->store || !file->store->read_objects(*file, error_)) return 1;
  if (!read_only && file->ids_used_up) {
    return fail(file->disk_path +
                ": cannot be opened for update: an object holds the largest "
                "object id, so no object can be added");
  }
  aliases_.emplace(std::string(path), file.get());
  files_.emplace(file->key, std::move(file));
  return 0;
}

int SqliteObjectFiles::create(std::string_view path) { return create_file(path, false); }

int SqliteObjectFiles::create_replacing(std::string_view path) { return create_file(path, true); }

int SqliteObjectFiles::create_file(std::string_view path, bool replacing) {
  std::string disk = object_file_disk_path(path);
  if (find_file(path)) return fail(disk + ": the object file is already open");
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(disk, ec));
  if (exists && !replacing) return fail(disk + ": the object file already exists");
  if (exists && !objfile::check_object_file(disk, error_)) return 1;
  // Nothing is written before the close with keep, but a file that could
  // never be written is refused now.
  std::filesystem::path dir = std::filesystem::absolute(disk, ec).parent_path();
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    return fail(disk + ": cannot be created: no such directory");
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return fail(disk + ": cannot be created: the directory is not writable");
  }
  remove_stale_temporaries(disk);
  auto file = std::make_unique<FileCopy>();
  file->disk_path = disk;
  file->key = normalise(disk);
  file->created = true;
  file->replaces = exists;
  file->sync = options_.sync;
  file->early_writing_from = options_.early_writing_from;
  aliases_.emplace(std::string(path), file.get());
  files_.emplace(file->key, std::move(file));
  return 0;
}

int SqliteObjectFiles::close_keep(std::string_view path) {
  FileCopy* file = readable(path);
  if (!file) return 1;
  bool ok = true;
  // Writes compared with the first part of their object's row alone did not
  // read the rest, where damage would have made them fail.
  if (file->lost_write.empty() && file->store && !file->read_only &&
      !file->store->check_rest_of_rows(error_)) {
    file->lost_write = error_;
  }
  if (!file->lost_write.empty()) {
    error_ = file->lost_write +
             "; what the run wrote to it cannot be kept, so the file is left as "
             "it was";
    ok = false;
  } else if (file->created) {
    ok = objfile::write_new_file(*file, error_);
  } else if (!file->read_only) {
    ok = file->store->commit(*file, wait_, error_);
  }
  drop(file);
  return ok ? 0 : 1;
}

int SqliteObjectFiles::close_discard(std::string_view path) {
  FileCopy* file = readable(path);
  if (!file) return 1;
  drop(file);  // the store rolls its transaction back: the file is as it was
  return 0;
}

bool SqliteObjectFiles::is_open(std::string_view path) const { return find_file(path) != nullptr; }

void SqliteObjectFiles::after_cancel(std::string_view path) {
  // A created file reaches the disk only when kept, so there is nothing to
  // remove; a working copy still open is let go.
  FileCopy* file = find_file(path);
  if (file && file->created) drop(file);
}

int SqliteObjectFiles::prepare_selection(std::string_view selection, std::string_view) {
  std::string error;
  if (!objfile::check_object_file(object_file_disk_path(selection), error)) {
    return fail("Selection object file " + error);
  }
  return 0;
}

int SqliteObjectFiles::copy_file(std::string_view source, std::string_view destination) {
  if (find_file(destination)) {
    return fail(object_file_disk_path(destination) + ": the object file is open");
  }
  remove_stale_temporaries(object_file_disk_path(destination));
  bool ok = objfile::copy_object_file(object_file_disk_path(source),
                                      object_file_disk_path(destination), options_.sync, error_);
  return ok ? 0 : 1;
}

// Objects.

int SqliteObjectFiles::create_object(std::string_view file, std::string_view object) {
  FileCopy* f = writable(file);
  if (!f) return 1;
  bool added;
  f->find_or_add(object, added);
  return 0;
}

int SqliteObjectFiles::delete_object(std::string_view file, std::string_view object) {
  FileCopy* f = writable(file);
  if (!f) return 1;
  if (Object* o = f->find(object)) f->remove(*o);
  return 0;
}

bool SqliteObjectFiles::object_exists(std::string_view file, std::string_view object) {
  FileCopy* f = readable(file);
  return f && f->find(object);
}

int SqliteObjectFiles::copy_object(std::string_view file, std::string_view object,
                                   std::string_view file2, std::string_view object2) {
  FileCopy* from = readable(file);
  FileCopy* to = from ? writable(file2) : nullptr;
  if (!to) return 1;
  bool failed;
  Object* source = loaded_object(*from, object, failed);
  if (failed) return 1;
  if (!source) return fail(from->disk_path + ": no object \"" + std::string(object) + "\" to copy");
  if (from == to && object == object2) return 0;
  // A copy on the heap: the target may be the source itself.
  std::vector<Slot> slots(source->slots.begin(), source->slots.end());
  bool added;
  Object* target = &to->find_or_add(object2, added);
  // The target's old slots are replaced whole: they need not be readable.
  target->clear_slots();
  target->loaded = true;
  for (const Slot& slot : slots) {
    Slot& copy = target->append(slot.name);
    copy.text.assign(slot.text, target->arena());
    copy.number = slot.number;
  }
  to->queue(*target);
  return 0;
}

int SqliteObjectFiles::object_names(std::string_view file, std::vector<std::string>& out) {
  out.clear();
  FileCopy* f = readable(file);
  if (!f) return 1;
  for (const auto& object : f->order) {
    if (!object->dead) out.push_back(object->name);
  }
  return 0;
}

// Slots.

int SqliteObjectFiles::slot_names(std::string_view file, std::string_view object,
                                  std::string& out) {
  out.clear();
  FileCopy* f = readable(file);
  if (!f) return 1;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  if (!o) return failed ? 1 : fail(f->disk_path + ": no object \"" + std::string(object) + "\"");
  for (const Slot& slot : o->slots) out.append(slot.name.view()).push_back('\n');
  return 0;
}

int SqliteObjectFiles::first_slot_name(std::string_view file, std::string_view object,
                                       std::string& out) {
  out.clear();
  FileCopy* f = readable(file);
  if (!f) return 1;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  if (!o || o->slots.empty()) return 1;
  out.assign(o->slots.front().name.view());
  return 0;
}

int SqliteObjectFiles::slot_count(std::string_view file, std::string_view object) {
  FileCopy* f = readable(file);
  if (!f) return -1;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  if (failed) return -1;
  return o ? static_cast<int>(o->slots.size()) : 0;
}

bool SqliteObjectFiles::slot_exists(std::string_view file, std::string_view object,
                                    std::string_view slot) {
  FileCopy* f = readable(file);
  if (!f) return false;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  return o && o->find(slot) >= 0;
}

int SqliteObjectFiles::add_member(std::string_view file, std::string_view object,
                                  std::string_view member) {
  FileCopy* f = writable(file);
  if (!f) return 1;
  bool added = false, failed = false;
  Object& found = f->find_or_add(object, added);
  // A member held already, with an empty text, is kept as it is.
  if (stays_as_stored(*f, found, member, "", 0, failed)) return 0;
  Object* o = failed ? nullptr : load(*f, found);
  if (!o) return write_lost(*f);
  f->start_slots(*o);
  // The member's lookup in a large object and its coming lookup among the
  // objects (most members are objects of the file) miss the cache together.
  const size_t h = objfile::NameIndex::hash(member);
  f->prefetch(h);
  o->find_or_append(member, h, added);
  if (added) f->queue(*o);
  return 0;
}

int SqliteObjectFiles::delete_slot(std::string_view file, std::string_view object,
                                   std::string_view slot) {
  FileCopy* f = writable(file);
  if (!f) return 1;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  if (failed) return write_lost(*f);
  int i = o ? o->find(slot) : -1;
  if (i >= 0) {
    o->erase(static_cast<size_t>(i));
    f->queue(*o);
  }
  return 0;
}

int SqliteObjectFiles::read_slot(std::string_view file, std::string_view object,
                                 std::string_view slot, std::string& text, double& number) {
  text.clear();
  number = 0;
  FileCopy* f = readable(file);
  if (!f) return kSlotFileNotOpen;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  if (failed) return kSlotReadFailed;
  int i = o ? o->find(slot) : -1;
  if (i < 0) return kSlotAbsent;
  const Slot& s = o->slots[static_cast<size_t>(i)];
  text.assign(s.text.view());
  number = s.number;
  return kSlotRead;
}

int SqliteObjectFiles::write_slot(std::string_view file, std::string_view object,
                                  std::string_view slot, char type, std::string_view text,
                                  double number) {
  FileCopy* f = writable(file);
  if (!f) return 1;
  bool added = false, failed = false;
  Object& found = f->find_or_add(object, added);
  // A rerun writes what the file holds, most often in the order it holds it.
  if (type != 'x' && stays_as_stored(*f, found, slot, text, number, failed)) return 0;
  Object* o = failed ? nullptr : load(*f, found);
  if (!o) return write_lost(*f);
  f->start_slots(*o);
  Slot& s = o->find_or_append(slot, added);
  if (type == 'x') {
    if (!s.text.empty()) s.text.push_back('\n', o->arena());
    s.text.append(text, o->arena());
  } else if (!added && same_value(s, text, number)) {
    // A rerun writes what the file holds: the object stays unchanged, and a
    // close that finds nothing changed leaves the file as it is.
    return 0;
  } else {  // 'c', 'f' and any other type store the text and the number
    s.text.assign(text, o->arena());
    s.number = number;
  }
  f->queue(*o);
  return 0;
}

int SqliteObjectFiles::read_slots(std::string_view file, std::string_view object, SlotList& out) {
  out.names.clear();
  out.texts.clear();
  out.numbers.clear();
  FileCopy* f = readable(file);
  if (!f) return kSlotFileNotOpen;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  if (failed) return kSlotReadFailed;
  if (!o) return kSlotAbsent;
  const size_t n = o->slots.size();
  out.names.reserve(n);
  out.texts.reserve(n);
  out.numbers.reserve(n);
  for (const Slot& slot : o->slots) {
    out.names.emplace_back(slot.name.view());
    out.texts.emplace_back(slot.text.view());
    out.numbers.push_back(slot.number);
  }
  return kSlotRead;
}

std::optional<std::vector<std::string>> SqliteObjectFiles::load_members(std::string_view file,
                                                                        std::string_view object) {
  FileCopy* f = readable(file);
  if (!f) return std::nullopt;
  bool failed;
  Object* o = loaded_object(*f, object, failed);
  if (failed) return std::nullopt;
  std::vector<std::string> names;
  if (o) {
    names.reserve(o->slots.size());
    for (const Slot& slot : o->slots) names.emplace_back(slot.name.view());
  }
  return names;
}

int SqliteObjectFiles::store_members(std::string_view file, std::string_view object,
                                     const std::vector<std::string>& members) {
  FileCopy* f = writable(file);
  if (!f) return 1;
  bool added;
  Object* o = &f->find_or_add(object, added);
  // The stored slots are read to compare with; when they cannot be read
  // they are replaced all the same.
  if (!o->loaded && o->stored && f->store) f->store->load_slots(*o, error_);
  if (o->loaded && same_members(*o, members)) return 0;
  // The old slots are replaced whole, so they need not be read first.
  o->clear_slots();
  o->loaded = true;
  for (const std::string& name : members) {
    if (o->find(name) < 0) o->append(name);
  }
  f->queue(*o);
  return 0;
}

}  // namespace

std::unique_ptr<ObjectFiles> make_sqlite_object_files(const ObjectFileOptions& options) {
  return std::make_unique<SqliteObjectFiles>(options);
}

std::unique_ptr<ObjectFiles> make_sqlite_object_files() {
  return make_sqlite_object_files(ObjectFileOptions{});
}

}  // namespace kivra
