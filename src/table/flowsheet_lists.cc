#include "table/flowsheet_lists.h"

#include "capture/variables.h"

namespace kivra {

bool first_list_member(CaptureRun& run, std::string_view list, std::string& name) {
  return run.host.files->first_slot_name(run.spec_path, list, name) == 0;
}

int list_member_count(CaptureRun& run, std::string_view list) {
  const int n = run.host.files->slot_count(run.spec_path, list);
  return n < 0 ? 0 : n;
}

bool is_list_member(CaptureRun& run, std::string_view list, std::string_view name) {
  return run.host.files->slot_exists(run.spec_path, list, name);
}

void remove_list_member(CaptureRun& run, std::string_view list, std::string_view name) {
  run.host.files->delete_slot(run.spec_path, list, name);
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
