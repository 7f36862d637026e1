/*
 * Holds an object file in memory as objects with slots and finds both by name. NameIndex, the hash
 * table for both, stores hashes and positions but no names, so it is valid only while the
 * positions in `slots` or `order` stand. An Object tries the slot after the last one found before
 * it scans or uses its index; a FileCopy tries recent objects, then the next in order, then its
 * index. move_on() tracks the object being worked on and, while an early writer runs, offers it
 * the object just left.
 */
#include "host/object_file_memory.h"

#include <algorithm>
#include <cassert>

#include "host/object_file_writer.h"
#include "host/sqlite_store.h"

namespace kivra::objfile {

void NameIndex::clear() {
  entries_.clear();
  mask_ = 0;
  count_ = 0;
}

void NameIndex::reserve(size_t n) {
  // At most half the table is in use, so a probe always meets an empty entry and ends. The
  // capacity stays a power of two for mask_: n = 9 needs 18 and gets 32.
  size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  if (capacity <= entries_.size()) return;
  // Takes the same allocator, as swapping vectors with unequal allocators can be undefined. The
  // stored hashes let the entries be placed again without their names.
  decltype(entries_) old(entries_.get_allocator());
  old.swap(entries_);
  entries_.assign(capacity, Entry{});
  mask_ = capacity - 1;
  for (const Entry& e : old)
    if (e.position != kNone) place(e);
}

void NameIndex::place(Entry entry) {
  size_t i = entry.hash & mask_;
  while (entries_[i].position != kNone) i = (i + 1) & mask_;
  entries_[i] = entry;
}

void NameIndex::insert(size_t h, uint32_t position) {
  if (2 * (count_ + 1) > entries_.size()) reserve(count_ + 1);
  place(Entry{static_cast<uint32_t>(h), position});
  ++count_;
}

void NameIndex::erase(size_t h, uint32_t position) {
  if (count_ == 0) return;
  // Cut to 32 bits as insert() stored it, so the probe starts where the entry's own did.
  size_t i = static_cast<uint32_t>(h) & mask_;
  for (;; i = (i + 1) & mask_) {
    if (entries_[i].position == kNone) return;
    if (entries_[i].position == position) break;
  }
  // Backward shift: the entries after the hole that could sit in it move up,
  // so that no probe sequence is cut by an empty entry.
  for (size_t j = (i + 1) & mask_; entries_[j].position != kNone; j = (j + 1) & mask_) {
    // With the hole at 5 and an entry at 6, home 5 moves and home 6 stays. Across the end, with
    // the hole at 15 and an entry at 0, home 15 moves and home 0 stays.
    const size_t home = entries_[j].hash & mask_;
    // Moves when its home is not in the cyclic range (i, j].
    const bool stays = i < j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    entries_[i] = entries_[j];
    i = j;
  }
  entries_[i] = Entry{};
  --count_;
}

// A hit leaves next_slot_ on the slot after it, so slots asked for in their order need no search.
// This const method therefore does change state.
int Object::find(std::string_view slot_name) const {
  if (at_next(slot_name)) return static_cast<int>(next_slot_++);
  if (index_) return find_indexed(slot_name, NameIndex::hash(slot_name));
  for (size_t i = 0; i < slots.size(); ++i) {
    if (same_name(slots[i].name, slot_name)) {
      next_slot_ = static_cast<uint32_t>(i + 1);
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Needs index_, unlike find(), and h must be the NameIndex::hash of the name.
int Object::find_hashed(std::string_view slot_name, size_t h) const {
  if (at_next(slot_name)) return static_cast<int>(next_slot_++);
  return find_indexed(slot_name, h);
}

int Object::find_indexed(std::string_view slot_name, size_t h) const {
  uint32_t i =
      index_->find(slot_name, h, [this](uint32_t p) -> std::string_view { return slots[p].name; });
  if (i == NameIndex::kNone) return -1;
  next_slot_ = i + 1;
  return static_cast<int>(i);
}

Slot& Object::append(std::string_view slot_name) {
  // Without an index the 0 goes unused: the append that reaches kIndexFrom has reindex() hash all
  // the names itself.
  return append_hashed(slot_name, index_ ? NameIndex::hash(slot_name) : 0);
}

// Does not look for the name, so the caller must know that it is absent. The reference holds only
// until `slots` is next reallocated or shifted.
Slot& Object::append_hashed(std::string_view slot_name, size_t h) {
  if (slots.capacity() == 0) slots.reserve(kFirstSlots);
  Slot& slot = slots.emplace_back();
  slot.name.assign(slot_name, arena());
  next_slot_ = static_cast<uint32_t>(slots.size());
  if (index_) {
    index_->insert(h, static_cast<uint32_t>(slots.size() - 1));
  } else if (slots.size() >= kIndexFrom) {
    reindex();
  }
  return slot;
}

Slot& Object::find_or_append(std::string_view slot_name, size_t h, bool& added) {
  const int i = index_ ? find_hashed(slot_name, h) : find(slot_name);
  added = i < 0;
  return added ? append_hashed(slot_name, h) : slots[static_cast<size_t>(i)];
}

// Hashes the name only when there is an index, and then once for both the search and the append.
Slot& Object::find_or_append(std::string_view slot_name, bool& added) {
  int i;
  size_t h = 0;
  if (at_next(slot_name)) {
    i = static_cast<int>(next_slot_++);
  } else if (!index_) {
    i = find(slot_name);
  } else {
    h = NameIndex::hash(slot_name);
    i = find_indexed(slot_name, h);
  }
  added = i < 0;
  return added ? append_hashed(slot_name, h) : slots[static_cast<size_t>(i)];
}

void Object::erase(size_t i) {
  slots[i].name.release_to(arena());
  slots[i].text.release_to(arena());
  slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
  // The slots after i have moved down by one, so the positions in the index are stale and it is
  // built anew.
  reindex();
}

void Object::clear_slots() {
  Arena* a = arena();
  for (Slot& slot : slots) {
    slot.name.release_to(a);
    slot.text.release_to(a);
  }
  slots.clear();
  drop_index();
}

void Object::drop_index() {
  destroy_in(arena(), index_);
  // A null index_ is what tells find() to scan, so it must not outlive the index.
  index_ = nullptr;
}

void Object::reindex() {
  if (slots.size() < kIndexFrom) {
    drop_index();
    return;
  }
  if (index_) {
    index_->clear();
  } else {
    index_ = make_in<NameIndex>(arena(), arena());
  }
  index_->reserve(slots.size());
  for (size_t i = 0; i < slots.size(); ++i)
    index_->insert(NameIndex::hash(slots[i].name), static_cast<uint32_t>(i));
}

// Builds no index however many slots there are and checks no names; reindex_unique() can do both
// in one pass afterwards.
Slot& Object::append_unindexed(std::string_view slot_name) {
  assert(index_ == nullptr);
  if (slots.capacity() == 0) slots.reserve(kFirstSlots);
  Slot& slot = slots.emplace_back();
  slot.name.assign(slot_name, arena());
  next_slot_ = static_cast<uint32_t>(slots.size());
  return slot;
}

// Looks each name up among those before it while the index is built. A name met twice gives false
// and leaves the slots as they are, without an index; few slots are compared pair by pair instead.
bool Object::reindex_unique() {
  if (slots.size() < kIndexFrom) {
    drop_index();
    for (size_t i = 1; i < slots.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (same_name(slots[i].name, slots[j].name)) return false;
    return true;
  }
  if (index_) {
    index_->clear();
  } else {
    index_ = make_in<NameIndex>(arena(), arena());
  }
  index_->reserve(slots.size());
  auto name_of = [this](uint32_t p) -> std::string_view { return slots[p].name; };
  for (size_t i = 0; i < slots.size(); ++i) {
    const size_t h = NameIndex::hash(slots[i].name);
    if (index_->find(slots[i].name, h, name_of) != NameIndex::kNone) {
      drop_index();
      return false;
    }
    index_->insert(h, static_cast<uint32_t>(i));
  }
  return true;
}

// Takes the slot count of the object started before as the guess for this one; the lower bound of
// 1 covers a previous object that has no slots.
void FileCopy::give_room(Object& object) {
  size_t room = Object::kFirstSlots;
  if (started_ != nullptr && started_ != &object)
    room = std::clamp<size_t>(started_->slots.size(), 1, kMaxFirstSlots);
  object.slots.reserve(room);
  started_ = &object;
}

FileCopy::FileCopy() = default;

FileCopy::~FileCopy() {
  // Everything of the objects is the arena's, which goes whole after them,
  // but for long names.
  arena.start_closing();
  for (Object* object : long_named) destroy_in(&arena, object);
}

namespace {

// True when the string uses its built-in short buffer, as data() then points into the string
// itself. A longer name owns memory outside the arena, so its object has to be destroyed one by
// one.
bool kept_inside(const std::string& s) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(s.data());
  const uintptr_t self = reinterpret_cast<uintptr_t>(&s);
  return p >= self && p < self + sizeof s;
}

}  // namespace

Object& FileCopy::add(std::string_view name) { return add_hashed(name, NameIndex::hash(name)); }

// Sets h only when both shortcuts miss, and so whenever it returns null: add_hashed() can then
// take h without hashing again.
Object* FileCopy::look_up(std::string_view name, size_t& h) {
  for (Object* o : recent_) {
    if (o != nullptr && same_name(o->name, name)) {
      move_on(o);
      return o;
    }
  }
  if (next_in_order_ < order.size()) {
    Object* next = order[next_in_order_];
    // Dead objects stay in `order`, so this path must test for them; remove() takes them out of
    // recent_ and the index.
    if (!next->dead && same_name(next->name, name)) {
      ++next_in_order_;
      move_on(next);
      return next;
    }
  }
  h = NameIndex::hash(name);
  uint32_t i =
      objects.find(name, h, [this](uint32_t p) -> std::string_view { return order[p]->name; });
  if (i == NameIndex::kNone) return nullptr;
  Object* found = order[i];
  recent_[next_recent_] = found;
  next_recent_ = (next_recent_ + 1) % recent_.size();
  next_in_order_ = i + 1;
  move_on(found);
  return found;
}

Object& FileCopy::append_named(std::string_view name) {
  // Room first, so that an object made is never lost.
  if (order.size() == order.capacity()) order.reserve(std::max<size_t>(64, 2 * order.size()));
  Object* object = make_in<Object>(&arena, &arena);
  order.push_back(object);
  if (long_named.size() == long_named.capacity()) long_named.reserve(2 * long_named.size() + 8);
  object->name.assign(name);
  if (!kept_inside(object->name)) long_named.push_back(object);
  return *object;
}

Object& FileCopy::add_hashed(std::string_view name, size_t h) {
  Object& ref = append_named(name);
  ref.id = next_id++;
  ref.loaded = true;
  objects.insert(h, static_cast<uint32_t>(order.size() - 1));
  next_in_order_ = order.size();
  queue(ref);
  // Comes before move_on(), while last_ is still the object worked on before:
  // start_early_writing() skips that one, and the move_on() below offers it.
  if (created && !writer && early_writing_from != 0 && order.size() >= early_writing_from) {
    start_early_writing();
  }
  move_on(&ref);
  return ref;
}

// Leaves the object out of `objects` and gives its hash back; index_stored() needs these hashes in
// the order of the additions.
Object& FileCopy::add_stored(std::string_view name, uint32_t& h) {
  h = static_cast<uint32_t>(NameIndex::hash(name));
  Object& object = append_named(name);
  object.stored = true;
  return object;
}

bool FileCopy::index_stored(size_t first, const std::vector<uint32_t>& hashes, std::string& twice) {
  assert(first + hashes.size() == order.size());
  // Far enough ahead for a miss to be served while the entries before it are
  // placed; near enough for the fetched lines to stay in the cache.
  constexpr size_t kAhead = 16;
  // Room for all at once: a table that grew inside the loop would make the prefetched entries
  // useless.
  objects.reserve(objects.size() + hashes.size());
  const auto name_of = [this](uint32_t p) -> std::string_view { return order[p]->name; };
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i + kAhead < hashes.size()) objects.prefetch(hashes[i + kAhead]);
    const Object& object = *order[first + i];
    // On a repeated name the index is left with only the entries placed so far.
    if (objects.find(object.name, hashes[i], name_of) != NameIndex::kNone) {
      twice = object.name;
      return false;
    }
    objects.insert(hashes[i], static_cast<uint32_t>(first + i));
  }
  next_in_order_ = order.size();
  if (!order.empty()) move_on(order.back());
  return true;
}

// The object stays in `order`, as taking it out would shift the positions that `objects` holds,
// and it keeps its name for the lookup below.
void FileCopy::remove(Object& object) {
  if (object.stored) deleted_ids.push_back(object.id);
  object.dead = true;
  object.clear_slots();
  object.slots.shrink_to_fit();
  uint32_t i = objects.find(object.name, NameIndex::hash(object.name),
                            [this](uint32_t p) -> std::string_view { return order[p]->name; });
  if (i != NameIndex::kNone) objects.erase(NameIndex::hash(object.name), i);
  if (last_ == &object) last_ = nullptr;
  for (Object*& o : recent_) {
    if (o == &object) o = nullptr;
  }
}

void FileCopy::queue(Object& object) {
  if (object.queued) return;
  object.queued = true;
  // A created file is written whole from `order`; only opened files need the list.
  if (!created) changed.push_back(&object);
}

// Offers an object only once another takes its place, so a row is not sent while its object is
// still the current one.
void FileCopy::move_on(Object* next) {
  Object* previous = last_;
  last_ = next;
  if (writer && previous && previous != next) offer(*previous);
}

void FileCopy::offer(Object& object) {
  if (object.sent || object.dead || object.slots.size() > kEarlyMaxSlots) return;
  // The row is a snapshot: a later change queues the object again and the
  // close writes it anew.
  if (!writer->offer(object)) return;
  // `sent` is not cleared here, so a later offer() returns at once, while the cleared `queued`
  // lets queue() mark a later change. A refused object stays queued.
  object.sent = true;
  object.queued = false;
}

void FileCopy::start_early_writing() {
  writer = EarlyWriter::start(disk_path, sync);
  if (!writer) {
    // Zero also keeps add_hashed() from trying again at the next object.
    early_writing_from = 0;  // no thread to be had: the close writes everything
    return;
  }
  // All but the latest object and the one being added, which the run is on.
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    if (order[i] != last_) offer(*order[i]);
  }
}

}  // namespace kivra::objfile
