#include "connectivity/report_lines.h"

#include "host/text_list.h"
#include "pattern/matcher.h"

namespace kivra {

bool ReportLines::read() { return read_report_line(st_) == 1; }

bool ReportLines::matches(std::string_view pattern) { return match_text(st_, pattern) == kMatch; }

// Before any search is read no stop, range or instance pattern is set, so a
// start scan for the pattern is this plain reading; it also stores nothing.
bool ReportLines::skip_to(std::string_view pattern) {
  while (read()) {
    if (matches(pattern)) return true;
  }
  return false;
}

UnitCaptures trimmed_captures(const ReportLines& report) {
  const CaptureList& caps = report.captures();
  UnitCaptures unit(caps.size());
  for (size_t i = 0; i < caps.size(); ++i) {
    unit[i].name.assign(trim_view(caps.name(i)));
    unit[i].value.assign(trim_view(caps.value(i)));
  }
  return unit;
}

bool read_connectivity_line(ReportLines& report, ConnectivityReading& reading,
                            std::string_view stop) {
  if (++reading.line_count > kConnectivityLineLimit) return false;
  if (!report.read()) return false;
  return !report.matches(stop);
}

size_t count_leading_blanks(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  return n;
}

}  // namespace kivra
