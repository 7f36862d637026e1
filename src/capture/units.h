// Units of the loaded values and the completion of parent member lists.
#ifndef KIVRA_CAPTURE_UNITS_H_
#define KIVRA_CAPTURE_UNITS_H_

#include <string>
#include <string_view>

#include "run/load_run.h"

namespace kivra {

// Moves the unit names of run.units_of_search into run.units_list; names of
// variables ('#...') stay behind.
void merge_search_units(LoadRun& run);
// Appends the unit names held by the unit variables of the search.
void collect_units(LoadRun& run, std::string_view item_name);
// At the normal end of a run: substitutes and prunes the member lists of the
// parents listed by `registry_object`, then of "_other_object_".
void finish_parent_objects(LoadRun& run, std::string_view registry_object);

}  // namespace kivra

#endif  // KIVRA_CAPTURE_UNITS_H_
