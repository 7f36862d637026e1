#include "table/flowsheet_lists.h"

#include "capture/variables.h"

namespace kivra {

void FlowsheetList::load(CaptureRun& run, std::string_view list) {
  list_.assign(list);
  run.host.files->read_slots(run.spec_path, list_, slots_);
  removed_.assign(slots_.names.size(), false);
  position_.clear();
  for (size_t i = 0; i < slots_.names.size(); ++i) position_.emplace(slots_.names[i], i);
  front_ = 0;
  count_ = static_cast<int>(slots_.names.size());
  changed_ = false;
}

void FlowsheetList::store(CaptureRun& run) {
  if (!changed_) return;
  ObjectFiles& files = *run.host.files;
  run.definitions.table_objects.clear();  // the list is an object of the specification
  files.delete_object(run.spec_path, list_);
  files.create_object(run.spec_path, list_);
  for (size_t i = 0; i < slots_.names.size(); ++i) {
    if (removed_[i]) continue;
    files.write_slot(run.spec_path, list_, slots_.names[i], kStoreReplace, slots_.texts[i],
                     slots_.numbers[i]);
  }
  changed_ = false;
}

bool FlowsheetList::first(std::string& name) {
  while (front_ < removed_.size() && removed_[front_]) ++front_;
  if (front_ == removed_.size()) {
    name.clear();
    return false;
  }
  name = slots_.names[front_];
  return true;
}

bool FlowsheetList::contains(std::string_view name) const { return holds(position_of(name)); }

size_t FlowsheetList::position_of(std::string_view name) const {
  auto it = position_.find(name);
  return it == position_.end() ? kAbsent : it->second;
}

void FlowsheetList::remove(std::string_view name) {
  auto it = position_.find(name);
  if (it == position_.end() || removed_[it->second]) return;
  removed_[it->second] = true;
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
