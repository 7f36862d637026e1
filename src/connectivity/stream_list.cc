// The stream list of "corvid" reports: the stream section lists its streams,
// indented under its heading, each line's names followed by two points.
#include "connectivity/readers.h"

namespace kivra {
namespace {

constexpr std::string_view kHeading = "MS\n\"STREAM SECTION.......\"\nANY";
constexpr std::string_view kEnd = "MS\n\"RUN CONTROL SECTION\"\nANY";
constexpr std::string_view kStreamLine = "MS\n#STREAM_LIST[ETN]\n\"..\"\nANY";
constexpr std::string_view kSubstreamLine = "MS\n\"SUBSTREAM\"\nMS\nANY";
constexpr std::string_view kDescriptionLine = "MS\n\"DESCRIPTION\"\nMS\nANY";

}  // namespace

void read_corvid_stream_list(ReportLines& report, const FlowsheetFiles& files) {
  report.rewind();
  prepare_flowsheet_objects(files, false);
  report.skip_to(kHeading);
  // Stream lines stand at least two blanks deeper than the heading; a line
  // of names less indented is past the list.
  const size_t min_indent = count_leading_blanks(report.line()) + 2;
  ConnectivityReading reading;
  while (read_connectivity_line(report, reading, kEnd)) {
    if (report.matches(kSubstreamLine) || report.matches(kDescriptionLine)) continue;
    if (!report.matches(kStreamLine)) continue;
    if (count_leading_blanks(report.line()) < min_indent) return;
    const CaptureList& caps = report.captures();
    if (caps.size() > 0 && caps.name(0) == "#STREAM_LIST") {
      add_words_to_list(files, kStreamList, caps.value(0));
    }
  }
}

}  // namespace kivra
