#include "capture/units.h"

namespace kivra {

void merge_search_units(LoadRun&) {}
void collect_units(LoadRun&, std::string_view) {}
void finish_parent_objects(LoadRun&, std::string_view) {}

}  // namespace kivra
