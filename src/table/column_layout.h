// The columns of a table: the labels of its header line and, for every
// column, the range of character positions that its cells take in the
// table's lines.
#ifndef KIVRA_TABLE_COLUMN_LAYOUT_H_
#define KIVRA_TABLE_COLUMN_LAYOUT_H_

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "table/table_env.h"

namespace kivra {

inline constexpr int kMaxTableColumns = 30;
inline constexpr size_t kColumnLabelLimit = 99;  // longer labels are cut
// The position that stands for the end of any line.
inline constexpr int kLineEndPosition = 1023;

// The layout of the current table. Entries 0 to column_count - 1 are
// meaningful; starts and ends are inclusive positions counted from 0.
// Starts are never below 0; an end before its start is an empty column (the
// first, when a justification leaves it no room), and an end may pass
// kLineEndPosition after a correction.
struct ColumnLayout {
  int column_count = 0;
  std::array<std::string, kMaxTableColumns> labels;
  std::array<int, kMaxTableColumns> start{};
  std::array<int, kMaxTableColumns> end{};

  // The labels of the columns, in column order.
  std::span<const std::string> label_list() const {
    return {labels.data(), static_cast<size_t>(column_count)};
  }
  // Every label and range empty and 0, no column.
  void clear();
};

// The search object's slots that steer the layout.
struct ColumnOptions {
  std::string_view column_delimiter;  // as stored, between double quotes
  std::string_view table_flag;        // "left justified", "right justified", "center justified"
  std::string_view skip_justify, skip_justify2, stop_justify;  // center justification only
  int strict_justify = 1;                                      // below 1 counts as 1
  int justify_correction = 0;
};

enum class ColumnLayoutResult {
  kJustified,           // columns located and justified (and corrected)
  kLabelRanges,         // "table flag" names no justification: the label ranges stand
  kDelimiterNotQuoted,  // "Column delimiter not in quotes" was logged; the run must end
};

// Splits `header` (the header line, with its line end) into labels by the
// delimiter and works out the column ranges by the justification; center
// justification looks at `lines` (the table's lines, header first). More
// than kMaxTableColumns labels: the rest are dropped with a warning naming
// the table. A header without a label gives no column.
ColumnLayoutResult locate_table_columns(TableEnv& env, std::string_view header,
                                        std::span<const std::string> lines,
                                        const ColumnOptions& options, ColumnLayout& layout);

// The cell of `line` in `column`: the text from its start to its end
// position, cut back to the line's end (a line shorter than the column
// gives an empty cell), trimmed of surrounding blanks and line ends.
// Requires 0 <= column < layout.column_count.
std::string_view cut_cell(std::string_view line, const ColumnLayout& layout, int column);

}  // namespace kivra

#endif  // KIVRA_TABLE_COLUMN_LAYOUT_H_
