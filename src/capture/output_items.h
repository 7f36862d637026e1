// Output items: the variables of one occurrence saved as an object of the
// output object file, with its parent links and mapped slots.
#ifndef KIVRA_CAPTURE_OUTPUT_ITEMS_H_
#define KIVRA_CAPTURE_OUTPUT_ITEMS_H_

#include <string>
#include <string_view>

#include "capture/variable_store.h"

namespace kivra {

// Saves the current search's item; returns 1, or a status below kRunMustStop.
int save_item(CaptureRun& run, char type);
int map_item_slots(CaptureRun& run, std::string_view item_name, char type);
void map_slot_name(CaptureRun& run, std::string_view mapping_object, std::string& slot_name);
// The same over the specification file `spec` of `files`.
void map_slot_name(ObjectFiles& files, std::string_view spec, std::string_view mapping_object,
                   std::string& slot_name);
// True when the slot name designates a stream: "INLET STREAM", "EXIT STREAM",
// or any name ending in " STREAM".
bool is_stream_slot(std::string_view slot_name);

}  // namespace kivra

#endif  // KIVRA_CAPTURE_OUTPUT_ITEMS_H_
