// The working copy of an open object file: its objects and slots in memory,
// with what changed since the open, so that closing with keep writes only the
// changed objects. Internal to the SQLite object-file library.
#ifndef KIVRA_HOST_OBJECT_FILE_MEMORY_H_
#define KIVRA_HOST_OBJECT_FILE_MEMORY_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/compact_text.h"
#include "host/object_file_arena.h"
#include "host/same_text.h"

namespace kivra::objfile {

// Names of objects and slots are mostly short ("S12", "TEMPERATURE"): they
// are compared and hashed here a word at a time, inline, without a call.
namespace name_bytes {
inline uint64_t load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline uint32_t load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline uint64_t mix(uint64_t h) {
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}
}  // namespace name_bytes

// a == b.
inline bool same_name(std::string_view a, std::string_view b) { return same_text(a, b); }

// A hash of a name whose low bits are fit for a power-of-two table. Hashes
// live only in memory: they may change from build to build.
inline size_t hash_name(std::string_view s) {
  using name_bytes::load32;
  using name_bytes::load64;
  using name_bytes::mix;
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = mix(0x2545F4914F6CDD1Dull ^ n);
  for (; n > 8; n -= 8, p += 8) h = mix(h ^ load64(p));
  uint64_t tail;
  if (n == 8) {
    tail = load64(p);
  } else if (n >= 4) {
    tail = load32(p) | (uint64_t{load32(p + n - 4)} << 32);
  } else if (n > 0) {
    tail = uint64_t{static_cast<unsigned char>(p[0])} |
           uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
           uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
  } else {
    tail = 0;
  }
  return static_cast<size_t>(mix(mix(h ^ tail)));
}

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return hash_name(s); }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return same_name(a, b); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, NameEqual>;

// An index from names to positions (of slots in an object, of objects in a
// file): open addressing with linear probing. The names stay with their
// owner; the index keeps a hash and a position per entry and compares names
// through `name_of(position)`, so adding a name costs no allocation of its own.
class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // The entries are kept in `arena` when one is given.
  explicit NameIndex(Arena* arena = nullptr) : entries_(ArenaAllocator<Entry>(arena)) {}
  static size_t hash(std::string_view name) { return hash_name(name); }

  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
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
      if (e.hash == h32 && same_name(name_of(e.position), name)) return e.position;
    }
  }
  // Starts fetching the entry where a lookup of the hash `h` begins, so that
  // the cache miss of a large index overlaps other work.
  void prefetch(size_t h) const {
    if (!entries_.empty()) __builtin_prefetch(&entries_[static_cast<uint32_t>(h) & mask_]);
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
  std::vector<Entry, ArenaAllocator<Entry>> entries_;  // a power of two long, at most half full
  size_t mask_ = 0;
  size_t count_ = 0;
};

struct Slot {
  CompactText name;
  CompactText text;
  double number = 0;
};

using SlotVector = std::vector<Slot, ArenaAllocator<Slot>>;

// An object of the working copy. A changed object is written whole (its one
// row) at the close with keep, so slots carry no bookkeeping of their own.
// An object of a file's working copy keeps its slots, their long names and
// texts and its index in the file's arena (an object made alone, on the
// heap): every text written into its slots takes its room from arena(), since
// the copy goes without visiting its objects.
struct Object {
  explicit Object(Arena* arena = nullptr) : slots(ArenaAllocator<Slot>(arena)) {}
  ~Object() { clear_slots(); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name;
  int64_t id = 0;       // row id in the file; ids give the file order
  bool stored = false;  // the object's row exists in the file
  bool loaded = false;  // the slots have been read from the file
  bool dead = false;    // deleted in this run
  bool queued = false;  // changed since the open (or since its early row was taken)
  bool sent = false;    // its row was handed to the early writer (created files)
  // Stored, not loaded: writes to it were compared with its row in place
  // (SqliteStore::check_write) and found to leave it as stored.
  bool checked = false;
  SlotVector slots;  // slot order

  // Where the slots' storage comes from (null: the heap). Texts written into
  // the slots take their room from here too (CompactText::assign(text, arena())).
  Arena* arena() const { return slots.get_allocator().arena; }

  // Index of the slot named `name`, or -1.
  int find(std::string_view slot_name) const;
  // Appends an empty slot; the caller has checked that the name is new.
  Slot& append(std::string_view slot_name);
  // The slot named `slot_name`, appended empty when absent (`added` tells).
  Slot& find_or_append(std::string_view slot_name, bool& added);
  // The same with the name's hash (NameIndex::hash) computed by the caller.
  Slot& find_or_append(std::string_view slot_name, size_t h, bool& added);
  // Removes the slot at `i`.
  void erase(size_t i);
  // Drops every slot, giving its room back.
  void clear_slots();
  // Rebuilds the name index after slots were read or replaced.
  void reindex();
  // Appends a slot without looking for its name or indexing it: slots taken
  // from a stored row in its order, whose names are checked once the row is
  // whole (reindex_unique). Until then the slots are not looked up.
  Slot& append_unindexed(std::string_view slot_name);
  // reindex(), false (the index dropped) when a name is held twice.
  bool reindex_unique();

  // Room given to the slots at the first append when the caller gave none.
  static constexpr size_t kFirstSlots = 8;

 private:
  // Small objects are searched linearly; the index exists only for large ones.
  static constexpr size_t kIndexFrom = 12;
  int find_hashed(std::string_view slot_name, size_t h) const;
  int find_indexed(std::string_view slot_name, size_t h) const;
  // Whether the slot after the one found or added last is named `slot_name`:
  // runs go through the slots of an object in order (a rerun writes what it
  // wrote before, the members of a parent come in the order they were added),
  // so that slot is tried before any search.
  bool at_next(std::string_view slot_name) const {
    return next_slot_ < slots.size() && same_name(slots[next_slot_].name, slot_name);
  }
  Slot& append_hashed(std::string_view slot_name, size_t h);
  void drop_index();
  NameIndex* index_ = nullptr;  // made in arena(); null below kIndexFrom slots
  mutable uint32_t next_slot_ = 0;
};

class SqliteStore;
class EarlyWriter;

struct FileCopy {
  // The objects' storage: it goes after them, when the copy goes.
  Arena arena;
  std::string key;        // normalised disk path
  std::string disk_path;  // as given, with the extension
  bool read_only = false;
  bool created = false;   // new in this run: nothing on disk until kept
  bool replaces = false;  // created over an existing file, which it replaces when kept
  bool sync = true;       // flush to the disk when kept
  // Created files: the object count from which an early writer is started (0: never).
  size_t early_writing_from = 0;
  std::vector<Object*> order;  // file order, deleted ones included; made in `arena`
  // The objects whose name is too long to be kept inside the std::string:
  // the only ones with memory of their own to free when the copy goes.
  std::vector<Object*> long_named;
  NameIndex objects;                 // live objects by name, into `order`
  std::vector<Object*> changed;      // opened files: objects with changes to write
  std::vector<int64_t> deleted_ids;  // stored objects deleted in this run
  int64_t next_id = 1;
  bool ids_used_up = false;  // an object holds the largest id: none can be added
  // The first write of the run that could not be made because the object it
  // went to is unreadable: the close with keep then fails with it rather
  // than keep the file without that write.
  std::string lost_write;
  std::unique_ptr<SqliteStore> store;   // null for a created file
  std::unique_ptr<EarlyWriter> writer;  // created files, once large enough

  FileCopy();
  ~FileCopy();
  // The live object named `name`, or null. The lookup of another object than
  // the latest one lets the early writer take the latest one's row.
  Object* find(std::string_view name) {
    if (last_ != nullptr && same_name(last_->name, name)) return last_;
    size_t h = 0;
    return look_up(name, h);
  }
  // The live object named `name`, added when absent (`added` tells); its name
  // is hashed once for both.
  Object& find_or_add(std::string_view name, bool& added) {
    added = false;
    if (last_ != nullptr && same_name(last_->name, name)) return *last_;
    size_t h = 0;
    Object* found = look_up(name, h);
    added = found == nullptr;
    return added ? add_hashed(name, h) : *found;
  }
  Object& add(std::string_view name);  // the caller has checked that the name is new
  // Appends an object of the file's stored list, not looked up and not
  // indexed, and returns it with the name's hash in `h`: the list is read
  // whole first, then indexed by index_stored in one pass, where the look-ups
  // of a large index overlap their cache misses instead of waiting for each.
  Object& add_stored(std::string_view name, uint32_t& h);
  // Indexes the objects from position `first` of `order` on, added by
  // add_stored with the hashes `hashes` (one each, in order). A name held
  // twice stops it: the later object's name is then in `twice` and false is
  // returned.
  bool index_stored(size_t first, const std::vector<uint32_t>& hashes, std::string& twice);
  // Starts fetching the part of the object index where a lookup of a name
  // whose hash is `h` begins: a member added to a parent is most often an
  // object of the file that the run creates next.
  void prefetch(size_t h) const { objects.prefetch(h); }
  void remove(Object& object);
  void queue(Object& object);
  // Gives an object that has never held slots room for as many as the
  // latest such object holds by now: the items a run writes one after the
  // other have alike slots.
  void start_slots(Object& object) {
    if (object.slots.capacity() == 0) give_room(object);
  }

 private:
  // find() past the latest object, with `h` set to the name's hash when the
  // object is not found.
  Object* look_up(std::string_view name, size_t& h);
  Object& add_hashed(std::string_view name, size_t h);
  // Appends a new object named `name` to `order`, not yet indexed.
  Object& append_named(std::string_view name);
  void give_room(Object& object);
  // The object of the latest lookup changes to `next`: runs write one object
  // many times in a row, then move on.
  void move_on(Object* next);
  // Hands the row of `object`, which the run has moved on from, to the early
  // writer unless it was handed over already or is left to the close.
  void offer(Object& object);
  // Starts the early writer and hands it the objects that the run has moved
  // on from so far.
  void start_early_writing();
  // Objects with more slots are left to the close: a parent of many members
  // is touched at every pass, and a row taken early is written again anyway.
  static constexpr size_t kEarlyMaxSlots = 256;
  Object* last_ = nullptr;
  // Objects found through the index lately, tried before hashing: a run goes
  // back to the same few objects (a parent, the registration lists) between
  // the new items it writes. Objects created here are not entered, so that
  // a stream of new items does not push those few out.
  std::array<Object*, 4> recent_{};
  size_t next_recent_ = 0;
  // The latest object given room by start_slots (objects stay in `order`
  // until the copy goes, deleted ones included), and the most room it
  // passes on: a parent grown large is not a pattern for items.
  Object* started_ = nullptr;
  static constexpr size_t kMaxFirstSlots = 64;
  // The position in `order` after the object last found through the index or
  // here: tried next, because a run that goes through the objects (the
  // members of a parent, read at its completion) takes them in file order.
  size_t next_in_order_ = 0;
};

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_MEMORY_H_
