#include "host/object_file_memory.h"

#include "host/sqlite_store.h"

namespace kivra::objfile {

int Object::find(std::string_view slot_name) const {
  if (!index_.empty()) {
    auto it = index_.find(slot_name);
    return it == index_.end() ? -1 : static_cast<int>(it->second);
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].name == slot_name) return static_cast<int>(i);
  }
  return -1;
}

Slot& Object::append(std::string_view slot_name) {
  Slot& slot = slots.emplace_back();
  slot.name.assign(slot_name);
  slot.position = next_position++;
  slot.dirty = true;
  if (!index_.empty()) {
    index_.emplace(slot.name, static_cast<uint32_t>(slots.size() - 1));
  } else if (slots.size() >= kIndexFrom) {
    reindex();
  }
  return slot;
}

void Object::erase(size_t i) {
  if (slots[i].stored && !rewrite) deleted_positions.push_back(slots[i].position);
  slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
  reindex();
}

void Object::clear_slots() {
  slots.clear();
  deleted_positions.clear();
  index_.clear();
  rewrite = true;
}

void Object::reindex() {
  index_.clear();
  if (slots.size() < kIndexFrom) return;
  index_.reserve(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) index_.emplace(slots[i].name, static_cast<uint32_t>(i));
}

FileCopy::FileCopy() = default;
FileCopy::~FileCopy() = default;

Object* FileCopy::find(std::string_view name) const {
  auto it = objects.find(name);
  return it == objects.end() ? nullptr : it->second;
}

Object& FileCopy::add(std::string_view name) {
  auto object = std::make_unique<Object>();
  object->name.assign(name);
  object->id = next_id++;
  object->loaded = true;
  Object& ref = *object;
  order.push_back(std::move(object));
  objects.emplace(ref.name, &ref);
  queue(ref);
  return ref;
}

void FileCopy::remove(Object& object) {
  if (object.stored) deleted_ids.push_back(object.id);
  object.dead = true;
  object.slots.clear();
  object.slots.shrink_to_fit();
  objects.erase(object.name);
}

void FileCopy::queue(Object& object) {
  if (object.queued) return;
  object.queued = true;
  changed.push_back(&object);
}

}  // namespace kivra::objfile
