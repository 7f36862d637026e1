// Fuzzes the column layout of a table and the cutting of its cells. The
// input's first byte picks the justification, its second the correction
// (-128 to 127) and its third the strict justify; then come the column
// delimiter (up to the first newline, quotes included), the header line and
// the table's lines. Every start stays at 0 or above, no more than 30
// columns are made and every cell lies within its line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/variable_store.h"
#include "table/column_layout.h"
#include "table/run_table_env.h"

namespace {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const char* const kFlags[] = {"left justified", "right justified", "center justified", ""};
  kivra::ColumnOptions options;
  options.table_flag = kFlags[data[0] % 4];
  options.justify_correction = static_cast<int8_t>(data[1]);
  options.strict_justify = data[2] % 8;
  options.skip_justify = data[0] & 0x10 ? "\"-\"" : "";
  options.stop_justify = data[0] & 0x20 ? "\"=\"" : "";
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  size_t nl = rest.find('\n');
  std::string delimiter(rest.substr(0, nl));
  options.column_delimiter = delimiter;
  std::vector<std::string> lines =
      split_lines(nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1));
  if (lines.empty()) return 0;
  for (std::string& line : lines) {
    if (line.size() > 1023) line.resize(1023);  // the longest report line
  }

  kivra::CaptureRun run;
  kivra::RunTableEnv env(run);
  kivra::ColumnLayout layout;
  kivra::locate_table_columns(env, lines[0], lines, options, layout);
  if (layout.column_count < 0 || layout.column_count > kivra::kMaxTableColumns) std::abort();
  for (int c = 0; c < layout.column_count; ++c) {
    if (layout.start[c] < 0 || layout.labels[c].size() > kivra::kColumnLabelLimit) std::abort();
    for (const std::string& line : lines) {
      std::string_view cell = kivra::cut_cell(line, layout, c);
      if (!cell.empty() &&
          (cell.data() < line.data() || cell.data() + cell.size() > line.data() + line.size())) {
        std::abort();
      }
    }
  }
  return 0;
}
