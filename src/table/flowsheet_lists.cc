/*
 * Keeps one slot list of the specification in memory, so that names can be looked up, taken from
 * the front and removed without touching the object files. A load reads the list and builds a hash
 * index over its names; removal only marks a position, and the store afterwards writes the
 * remaining slots back. The free functions at the end write or empty the variable store, in memory
 * or in the object files.
 */
#include "table/flowsheet_lists.h"

#include <bit>
#include <functional>

#include "capture/variables.h"

namespace kivra {

void FlowsheetList::load(CaptureRun& run, std::string_view list) {
  list_.assign(list);
  names_.clear();
  name_starts_.assign(1, 0);
  extras_.clear();
  SlotList slots;
  run.host.files->read_slots(run.spec_path, list_, slots);
  const size_t n = slots.names.size();
  size_t total = 0;
  for (const std::string& name : slots.names) total += name.size();
  // The names lie end to end in one string: "AB" and "C" give "ABC" with the starts 0, 2, 3.
  names_.reserve(total);
  name_starts_.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    names_ += slots.names[i];
    name_starts_.push_back(names_.size());
    // Comparing the bits also keeps a negative zero, which equals 0 as a number. Entries are added
    // in rising position, as store() needs.
    if (!slots.texts[i].empty() || std::bit_cast<uint64_t>(slots.numbers[i]) != 0)
      extras_.push_back({i, std::move(slots.texts[i]), slots.numbers[i]});
  }
  slots = {};
  // Slot names are unique; were one not, the first would be found.
  size_t size = 1;
  while (size < 2 * n) size *= 2;
  // The size is a power of two, so a mask can replace the modulo, and at least one entry stays 0,
  // which ends every probe. Three names give 8 entries. An entry holds the position plus one.
  index_.assign(size, 0);
  for (size_t i = 0; i < n; ++i) {
    size_t at = home_of(name_at(i));
    while (index_[at] != 0 && name_at(index_[at] - 1) != name_at(i)) at = (at + 1) & (size - 1);
    if (index_[at] == 0) index_[at] = static_cast<uint32_t>(i + 1);
  }
  removed_.assign(n, false);
  front_ = 0;
  count_ = static_cast<int>(n);
  changed_ = false;
}

void FlowsheetList::store(CaptureRun& run) {
  if (!changed_) return;
  ObjectFiles& files = *run.host.files;
  run.definitions.table_objects.clear();  // the list is an object of the specification
  files.delete_object(run.spec_path, list_);
  files.create_object(run.spec_path, list_);
  auto extra = extras_.begin();
  for (size_t i = 0; i < removed_.size(); ++i) {
    const bool has_extra = extra != extras_.end() && extra->position == i;
    if (!removed_[i]) {
      files.write_slot(run.spec_path, list_, name_at(i), kStoreReplace,
                       has_extra ? std::string_view(extra->text) : std::string_view(),
                       has_extra ? extra->number : 0.0);
    }
    // Moves on for removed names too; otherwise no later position would meet its extra.
    if (has_extra) ++extra;
  }
  changed_ = false;
}

// Names are only ever removed between loads, so front_ never has to go back.
bool FlowsheetList::first(std::string& name) {
  while (front_ < removed_.size() && removed_[front_]) ++front_;
  if (front_ == removed_.size()) {
    name.clear();
    return false;
  }
  name = name_at(front_);
  return true;
}

bool FlowsheetList::contains(std::string_view name) const { return holds(position_of(name)); }

size_t FlowsheetList::home_of(std::string_view name) const {
  return std::hash<std::string_view>{}(name) & (index_.size() - 1);
}

size_t FlowsheetList::position_of(std::string_view name) const {
  // Before the first load there is no entry to probe.
  if (index_.empty()) return kAbsent;
  for (size_t at = home_of(name); index_[at] != 0; at = (at + 1) & (index_.size() - 1)) {
    if (name_at(index_[at] - 1) == name) return index_[at] - 1;
  }
  return kAbsent;
}

void FlowsheetList::remove(std::string_view name) {
  const size_t at = position_of(name);
  if (at == kAbsent || removed_[at]) return;
  removed_[at] = true;
  --count_;
  changed_ = true;
}

void set_variable(CaptureRun& run, std::string_view name, std::string_view text) {
  if (run.object_in_memory) {
    store_memory_variable(run, name, text, kStoreReplace);
  } else {
    run.host.files->write_slot(run.spec_path, run.variable_object, name, kStoreReplace, text, 0);
  }
}

void empty_variable_store(CaptureRun& run) {
  if (run.object_in_memory) {
    if (run.memory) run.memory->clear();
    return;
  }
  run.host.files->delete_object(run.spec_path, run.variable_object);
  run.host.files->create_object(run.spec_path, run.variable_object);
}

}  // namespace kivra
