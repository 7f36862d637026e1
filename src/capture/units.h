// Units of the loaded values and the completion of parent member lists.
#ifndef KIVRA_CAPTURE_UNITS_H_
#define KIVRA_CAPTURE_UNITS_H_

#include <string>
#include <string_view>
#include <vector>

#include "capture/variable_store.h"

namespace kivra {

// Moves the unit names of run.units_of_search into run.units_list; names of
// variables ('#...') stay behind.
void merge_search_units(CaptureRun& run);
// Appends the unit names held by the unit variables of the search.
void collect_units(CaptureRun& run, std::string_view item_name);
// At the normal end of a run: substitutes and prunes the member lists of the
// parents listed by `registry_object`, then of "_other_object_". Member lists
// and member names are taken whole, whatever their length, so that no member
// is lost or cut.
void finish_parent_objects(CaptureRun& run, std::string_view registry_object);

// The members of an object of the output object file: its empty slots, in
// slot order. Slots that hold a text are not members.
std::vector<std::string> member_names(CaptureRun& run, std::string_view object);
// Replaces each member of `object` that other items substitute for by those
// items, appended at the end; substitutes that are substituted for are
// replaced in their turn. Each member is replaced at most once per list: a
// substitute that leads back to a member it replaced (a cycle) stays as
// itself, and one already replaced on another way is not listed again.
void substitute_members(CaptureRun& run, std::string_view object);
// When "__&&_substitute___" + `member` is registered as a substitute object,
// lists its members into `out` and returns true.
bool find_substitute(CaptureRun& run, std::string_view member, std::vector<std::string>& out);
// Removes the members of `object` whose object has no "ITEM MODEL".
void prune_members(CaptureRun& run, std::string_view object);

}  // namespace kivra

#endif  // KIVRA_CAPTURE_UNITS_H_
