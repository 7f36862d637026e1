// The flowsheet summary of "chemcad" reports: under the "Equipment" heading,
// one line per unit with its number, type and label, then its stream
// numbers, inlets first and outlets as negative numbers.
#include <string>

#include "connectivity/readers.h"
#include "host/text_list.h"

namespace kivra {
namespace {

constexpr std::string_view kHeading = "MS\n\"FLOWSHEET SUMMARY\"\nANY";
constexpr std::string_view kColumnHeading = "MS\n\"Equipment\"\nANY";
constexpr std::string_view kStop = "MS\nETN\n\"Stream Connections\"\nANY";
constexpr std::string_view kUnitLine =
    "MS\n#EQUIP_NUM[N]\nMS\n#TYPE[T]\nMS\n#EQUIP_NAME[ETN,MS]\n\"@\"\nMS\n"
    "#IN_STREAM_LIST[ETN]\n\"-\"\n#OUT_STREAM_LIST[ETN]\nANY";
// The stream numbers begin this many characters after the heading's text.
constexpr size_t kMarkOffset = 24;

size_t count_leading_white(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && is_white(text[n])) ++n;
  return n;
}

// Heat exchangers and fired heaters also tell how many streams they have.
bool counts_its_streams(std::string_view type) {
  return equals_ignoring_case(type, "HTXR") || equals_ignoring_case(type, "FIRE");
}

void write_unit(const FlowsheetFiles& files, const UnitCaptures& unit) {
  const UnitStyle style{.negative_numbers = true, .item_type = false};
  std::string name;
  const StreamCounts counts = write_numbered_unit(files, unit, style, name);
  if (!counts_its_streams(unit_value(unit, kUnitType))) return;
  files.files.write_slot(files.output, name, "NUMBER OF INLETS", 'c', std::to_string(counts.inlets),
                         0);
  files.files.write_slot(files.output, name, "NUMBER OF OUTLETS", 'c',
                         std::to_string(counts.outlets), 0);
}

}  // namespace

void read_flowsheet_summary(ReportLines& report, const FlowsheetFiles& files) {
  report.rewind();
  prepare_flowsheet_objects(files, true);
  report.skip_to(kHeading);
  report.skip_to(kColumnHeading);
  const size_t mark = count_leading_white(report.line()) + kMarkOffset;
  ConnectivityReading reading;
  // The line under the column heading (its rule) is passed over.
  if (!read_connectivity_line(report, reading, kStop)) return;
  while (read_connectivity_line(report, reading, kStop)) {
    std::string& line = report.line();
    if (line.size() > mark) line[mark] = '@';
    if (!report.matches(kUnitLine)) return;
    write_unit(files, trimmed_captures(report));
  }
}

}  // namespace kivra
