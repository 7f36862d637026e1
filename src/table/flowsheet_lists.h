// The flowsheet lists of the specification file ("stream_list",
// "_equipment_") as the table searches walk them, and the variables that
// name the current stream or equipment item.
#ifndef KIVRA_TABLE_FLOWSHEET_LISTS_H_
#define KIVRA_TABLE_FLOWSHEET_LISTS_H_

#include <string>
#include <string_view>

#include "capture/variable_store.h"

namespace kivra {

inline constexpr std::string_view kStreamList = "stream_list";
inline constexpr std::string_view kStreamListCopy = "stream_list_copy";
inline constexpr std::string_view kEquipmentList = "_equipment_";

// The first member of the list object `list` of the specification file into
// `name`; false (and `name` empty) when the list has none or is absent.
bool first_list_member(CaptureRun& run, std::string_view list, std::string& name);
// The number of members of `list`; 0 when it is absent.
int list_member_count(CaptureRun& run, std::string_view list);
bool is_list_member(CaptureRun& run, std::string_view list, std::string_view name);
// Removes `name` from `list`; an absent member is no error.
void remove_list_member(CaptureRun& run, std::string_view list, std::string_view name);

// Gives the variable `name` the value `text`, replacing it: in the in-memory
// lists (absent lists take nothing) or as a slot of the variable object.
void set_variable(CaptureRun& run, std::string_view name, std::string_view text);
// Empties the variable store: the in-memory lists (when they exist), or the
// variable object of the specification file, made again empty.
void empty_variable_store(CaptureRun& run);

}  // namespace kivra

#endif  // KIVRA_TABLE_FLOWSHEET_LISTS_H_
