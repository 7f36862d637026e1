// The block table of "wingems" reports: one line per block with its
// number, its type and one list of stream numbers, inlets first, outlets
// written as negative numbers.
#include <string>

#include "connectivity/readers.h"

namespace kivra {
namespace {

constexpr std::string_view kHeading =
    "MS\n\"Number\"\nMS\n\"Block\"\nMS\n\"Streams in and out\"\nANY";
constexpr std::string_view kColumnHeading = "MS\n\"------\"\nANY";
constexpr std::string_view kStop = "MS\nT\nANY";
constexpr std::string_view kUnitLine =
    "MS\n#EQUIP_NUM[N]\nMS\n#TYPE[T]\nMS\n#STREAM_LIST[ETN,MS]\nANY";
constexpr std::string_view kStreamListCapture = "#STREAM_LIST";

// Splits the block's stream list at its first minus sign: the outlets from
// there on, then the inlets before it, each appended only when present.
void split_stream_list(UnitCaptures& unit) {
  std::string list(unit_value(unit, kStreamListCapture));
  if (size_t minus = list.find('-'); minus != std::string::npos) {
    unit.push_back({std::string(kOutStreams), list.substr(minus)});
    list.resize(minus);
  }
  if (!list.empty()) unit.push_back({std::string(kInStreams), list});
}

}  // namespace

void read_block_stream_list(ReportLines& report, const FlowsheetFiles& files) {
  report.rewind();
  prepare_flowsheet_objects(files, true);
  report.skip_to(kHeading);
  report.skip_to(kColumnHeading);
  const UnitStyle style{.negative_numbers = true, .item_type = false};
  ConnectivityReading reading;
  while (read_connectivity_line(report, reading, kStop)) {
    if (!report.matches(kUnitLine)) return;
    UnitCaptures unit = trimmed_captures(report);
    split_stream_list(unit);
    list_unit_streams(files, unit, style);
    const std::string name = std::string(unit_value(unit, kEquipNumber)) + "-" +
                             std::string(unit_value(unit, kUnitType));
    add_words_to_list(files, kEquipmentList, name);
    write_unit_item(files, name, unit, style);
  }
}

}  // namespace kivra
