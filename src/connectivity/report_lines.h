// The report as the connectivity readers see it: a forward reader with the
// current line, the captures of the last match, and positions to go back to.
// Every use of the report reader and the matcher by the readers goes
// through here.
#ifndef KIVRA_CONNECTIVITY_REPORT_LINES_H_
#define KIVRA_CONNECTIVITY_REPORT_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "connectivity/flowsheet_items.h"
#include "pattern/capture_list.h"
#include "pattern/scanner.h"

namespace kivra {

class ReportLines {
 public:
  // Works on the scan state's report reader, current line, captures and
  // pattern cache. The state outlives this object.
  explicit ReportLines(ScanState& state) : st_(state) {}

  // Reads the next line into line(); false at the end of the report.
  bool read();
  // The line last read; a reader may change it (marks) before matching.
  std::string& line() { return st_.cur_line; }
  // Matches `pattern` against line() from its first character; captures()
  // then holds what the attempt captured.
  bool matches(std::string_view pattern);
  const CaptureList& captures() const { return st_.captures; }

  // Reads on until a line matches `pattern`, which line() then holds; false
  // at the end of the report (line() then holds the last line read).
  bool skip_to(std::string_view pattern);

  int64_t tell() const { return st_.report_file.tell(); }
  bool seek(int64_t pos) { return st_.report_file.seek(pos); }
  bool rewind() { return st_.report_file.is_open() && st_.report_file.rewind(); }

 private:
  ScanState& st_;
};

// The captures of the report's last match, names and values trimmed.
UnitCaptures trimmed_captures(const ReportLines& report);

// Lines read by one reader since its reset.
struct ConnectivityReading {
  int line_count = 0;
};

// At most this many lines are read by one reader after its reset.
inline constexpr int kConnectivityLineLimit = 200;

// Reads the next line for a reader: true when it is to be processed; false
// past the line limit (nothing is then read), at the end of the report, or
// when the line matches `stop` (that line is consumed and not processed).
bool read_connectivity_line(ReportLines& report, ConnectivityReading& reading,
                            std::string_view stop);

// Number of leading blanks of `text`.
size_t count_leading_blanks(std::string_view text);

}  // namespace kivra

#endif  // KIVRA_CONNECTIVITY_REPORT_LINES_H_
