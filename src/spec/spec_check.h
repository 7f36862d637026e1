// The specification checker: reads every object a load would reach from a
// search list and reports what would make the load quietly wrong.
#ifndef KIVRA_SPEC_SPEC_CHECK_H_
#define KIVRA_SPEC_SPEC_CHECK_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/object_file.h"

namespace kivra {

// One problem: the object and slot it is in (slot empty for the object
// itself) and what is wrong, in words.
struct SpecFinding {
  std::string object;
  std::string slot;
  std::string message;
};

// Checks the specification `spec`, open in `files` (read-only is enough;
// nothing is written), starting from the search list object `search_list`:
// `_global_spec_`, the search list, the search objects it names, their search
// items, table search objects, refiners, slots, mapping and units objects,
// and the preview objects when present. Finds malformed patterns, slot names
// the loader does not read for that kind of object (with the nearest known
// name), keyword values outside their set, names of objects that do not
// exist, and references to variables that no pattern of the search captures.
// Each object is checked once, in the order the load reaches it.
std::vector<SpecFinding> check_specification(ObjectFiles& files, std::string_view spec,
                                             std::string_view search_list);

// "object "X", slot "Y": message" (without the slot part when it is empty).
std::string format_finding(const SpecFinding& finding);

}  // namespace kivra

#endif  // KIVRA_SPEC_SPEC_CHECK_H_
