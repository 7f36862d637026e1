// Table searches repeated once per stream or per equipment item of the
// flowsheet lists ("stream_list", "_equipment_" of the specification file).
#ifndef KIVRA_TABLE_ITERATION_H_
#define KIVRA_TABLE_ITERATION_H_

#include <cstdint>

#include "capture/variable_store.h"

namespace kivra {

// How the turns of an iteration find their table starts. Every turn starts
// at the same report position: rescanning reads the report again from there
// at every turn, which costs the square of the number of tables; remembering
// keeps the table start lines the scans have passed and tests the next name
// against them. Both give the same results.
enum class TableStartSearch { kRemembered, kRescan };

// Runs the current table search once per member of "stream_list", each turn
// from report position `from` with "#STREAM" set to the member and the
// search's "table start" and "pre table start" expanded with it. The
// variable store is emptied after every turn; "stream_list" is whole again
// at the end. Returns 1 after the last stream, 0 when the list has none,
// kRunStopPressed, or the failure of a turn (below kRunMustStop).
int iterate_streams(CaptureRun& run, int64_t from,
                    TableStartSearch search = TableStartSearch::kRemembered);

// The same over "_equipment_" with "#EQUIP"; the members handled stay gone
// from the list for the rest of the run. Moves the run's progress by one
// progress step over the turns.
int iterate_equipment(CaptureRun& run, int64_t from,
                      TableStartSearch search = TableStartSearch::kRemembered);

}  // namespace kivra

#endif  // KIVRA_TABLE_ITERATION_H_
