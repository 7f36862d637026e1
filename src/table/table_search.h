// The tabular data search of a "table" search: finds the search's tables in
// the report, cuts them into columns and saves their values as output items.
#ifndef KIVRA_TABLE_TABLE_SEARCH_H_
#define KIVRA_TABLE_TABLE_SEARCH_H_

#include "capture/variable_store.h"

namespace kivra {

// Runs the table search objects of the current search over the block that the
// search request loop has located. Returns 0 (or a positive count) to go on,
// or a status below kRunMustStop.
int run_table_search(CaptureRun& run);

}  // namespace kivra

#endif  // KIVRA_TABLE_TABLE_SEARCH_H_
