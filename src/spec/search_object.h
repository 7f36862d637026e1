// Readers of search objects and search items of the mapping specification.
#ifndef KIVRA_SPEC_SEARCH_OBJECT_H_
#define KIVRA_SPEC_SEARCH_OBJECT_H_

#include <string_view>

#include "spec/search_def.h"

namespace kivra {

// Reads the search object `name` of the specification into run.search.
// Returns 1, or kRunNoMemory (with the final message shown).
int read_search_object(SpecRun& run, std::string_view name);

// Reads the search item object `name` into run.item and run.cur_pattern.
// While the variables are in memory the item's definition is kept for the
// search request and returned (valid until the next read of an item or the
// next search request); nullptr otherwise.
ItemDefinition* read_search_item(SpecRun& run, std::string_view name);

}  // namespace kivra

#endif  // KIVRA_SPEC_SEARCH_OBJECT_H_
