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
  // Removes the slot at `i`, remembering its row for deletion.
  void erase(size_t i);
  // Drops every slot; the object's rows are rewritten at close.
  void clear_slots();
  // Rebuilds the name index after slots were read or replaced.
  void reindex();

 private:
  // Small objects are searched linearly; the index exists only for large ones.
  static constexpr size_t kIndexFrom = 12;
  NameMap<uint32_t> index_;
};

class SqliteStore;

struct FileCopy {
  std::string key;        // normalised disk path
  std::string disk_path;  // as given, with the extension
  bool read_only = false;
  bool created = false;   // new in this run: nothing on disk until kept
  std::vector<std::unique_ptr<Object>> order;  // file order, deleted ones included
  NameMap<Object*> objects;                    // live objects by name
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
};

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_MEMORY_H_
