// The working copy of an open object file: its objects and slots in memory,
// with what changed since the open, so that closing with keep writes only the
// changed rows. Internal to the SQLite object-file library.
#ifndef KIVRA_HOST_OBJECT_FILE_MEMORY_H_
#define KIVRA_HOST_OBJECT_FILE_MEMORY_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivra::objfile {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

// An index from names to positions (of slots in an object, of objects in a
// file): open addressing with linear probing. The names stay with their
// owner; the index keeps a hash and a position per entry and compares names
// through `name_of(position)`, so adding a name costs no allocation of its own.
class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static size_t hash(std::string_view name) { return NameHash{}(name); }

  bool empty() const { return count_ == 0; }
  void clear();
  // Makes room for `n` entries without growing again.
  void reserve(size_t n);
  // The position of `name` (whose hash is `h`), or kNone.
  template <class NameOf>
  uint32_t find(std::string_view name, size_t h, const NameOf& name_of) const {
    if (count_ == 0) return kNone;
    const uint32_t h32 = static_cast<uint32_t>(h);
    for (size_t i = h32 & mask_;; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.position == kNone) return kNone;
      if (e.hash == h32 && name_of(e.position) == name) return e.position;
    }
  }
  // Adds `position` under the hash `h`; the caller has checked that its name is new.
  void insert(size_t h, uint32_t position);
  // Removes the entry of `position`, whose name hashes to `h`.
  void erase(size_t h, uint32_t position);

 private:
  struct Entry {
    uint32_t hash = 0;
    uint32_t position = kNone;
  };
  void place(Entry entry);
  std::vector<Entry> entries_;  // a power of two long, at most half full
  size_t mask_ = 0;
  size_t count_ = 0;
};

struct Slot {
  std::string name;
  std::string text;
  double number = 0;
  int64_t position = 0;  // orders the slots of an object; unique within it
  bool stored = false;   // a row at this position exists in the file
  bool dirty = false;    // text or number changed since the open
};

struct Object {
  std::string name;
  int64_t id = 0;          // row id in the file; ids give the file order
  bool stored = false;     // the object's row exists in the file
  bool loaded = false;     // the slots have been read from the file
  bool dead = false;       // deleted in this run
  bool queued = false;     // listed in FileCopy::changed
  bool rewrite = false;    // all slots are written anew at close
  std::vector<Slot> slots; // slot order
  int64_t next_position = 0;
  std::vector<int64_t> deleted_positions;  // stored slots deleted in this run

  // Index of the slot named `name`, or -1.
  int find(std::string_view slot_name) const;
  // Appends an empty slot; the caller has checked that the name is new.
  Slot& append(std::string_view slot_name);
  // The slot named `slot_name`, appended empty when absent (`added` tells).
  Slot& find_or_append(std::string_view slot_name, bool& added);
  // Removes the slot at `i`, remembering its row for deletion.
  void erase(size_t i);
  // Drops every slot; the object's rows are rewritten at close.
  void clear_slots();
  // Rebuilds the name index after slots were read or replaced.
  void reindex();

 private:
  // Small objects are searched linearly; the index exists only for large ones.
  static constexpr size_t kIndexFrom = 12;
  // Room given to the slots at the first append: an output item has a few.
  static constexpr size_t kFirstSlots = 8;
  int find_hashed(std::string_view slot_name, size_t h) const;
  Slot& append_hashed(std::string_view slot_name, size_t h);
  NameIndex index_;
};

class SqliteStore;

struct FileCopy {
  std::string key;        // normalised disk path
  std::string disk_path;  // as given, with the extension
  bool read_only = false;
  bool created = false;   // new in this run: nothing on disk until kept
  std::vector<std::unique_ptr<Object>> order;  // file order, deleted ones included
  NameIndex objects;                           // live objects by name, into `order`
  std::vector<Object*> changed;                // objects with changes to write
  std::vector<int64_t> deleted_ids;            // stored objects deleted in this run
  int64_t next_id = 1;
  std::unique_ptr<SqliteStore> store;          // null for a created file

  FileCopy();
  ~FileCopy();
  Object* find(std::string_view name) const;
  Object& add(std::string_view name);  // the caller has checked that the name is new
  void remove(Object& object);
  void queue(Object& object);

 private:
  // The object of the latest lookup: runs write one object many times in a row.
  mutable Object* last_ = nullptr;
};

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_MEMORY_H_
