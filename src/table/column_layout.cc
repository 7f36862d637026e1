// Locating a table's columns: the labels of the header line, split by the
// search's column delimiter, and the ranges their cells take under the
// three justifications.
#include "table/column_layout.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "host/text_list.h"

namespace kivra {
namespace {

constexpr std::string_view kNotQuoted = "Column delimiter not in quotes";

bool is_blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Positions past the end of a line hold blanks.
bool is_blank_at(std::string_view line, int pos) {
  return pos < 0 || static_cast<size_t>(pos) >= line.size() || is_blank(line[pos]);
}

void add_column(ColumnLayout& layout, std::string_view label, int start, int end) {
  const int c = layout.column_count++;
  layout.labels[c].assign(label.substr(0, kColumnLabelLimit));
  layout.start[c] = start;
  layout.end[c] = end;
}

// Splits `header` into labels; returns the number of labels found, which
// may exceed the columns kept.
int split_labels(std::string_view header, std::string_view delimiter, ColumnLayout& layout) {
  const size_t n = header.size();
  size_t p = 0;
  int found = 0;
  while (true) {
    while (p < n && is_blank(header[p])) ++p;
    if (p >= n) break;
    size_t d = header.find(delimiter, p);
    if (d == p) d = header.find(delimiter, p + 1);
    const size_t end = d == std::string_view::npos ? n : d;
    if (found++ < kMaxTableColumns) {
      add_column(layout, header.substr(p, end - p), static_cast<int>(p), static_cast<int>(end) - 1);
    }
    if (d == std::string_view::npos) break;
    // A delimiter of blanks is skipped above; other delimiter characters
    // begin the next label.
    p = d;
  }
  // The last label reaches the line's end; when labels were dropped the
  // last one kept ends before them.
  if (found > 0 && found <= kMaxTableColumns) {
    const int last = layout.column_count - 1;
    trim_text(layout.labels[last]);
    layout.end[last] = static_cast<int>(n) - 1;
  }
  return found;
}

void justify_left(ColumnLayout& l) {
  const int n = l.column_count;
  if (n < 1 || n > kMaxTableColumns) return;
  for (int i = n - 2; i >= 0; --i) l.end[i] = l.start[i + 1] - 1;
  l.start[0] = 0;
  l.end[n - 1] = kLineEndPosition;
}

void justify_right(ColumnLayout& l) {
  const int n = l.column_count;
  if (n < 1 || n > kMaxTableColumns) return;
  for (int i = n - 1; i >= 1; --i) l.start[i] = l.end[i - 1] + 1;
  l.start[0] = 0;
  if (n > 2) {
    // The first data column takes the width of the second: its label may
    // be narrower than its cells. A wide second column cannot push it
    // before the line's start.
    const int w = l.end[2] - l.start[2];
    l.start[1] = std::max(0, l.end[1] - w);
    l.end[0] = l.start[1] - 1;
  }
  l.end[n - 1] = kLineEndPosition;
}

// Center justification's state: the ranges so far, with the sentinel start
// of the column after the last.
struct CenterRanges {
  std::array<int, kMaxTableColumns + 1> start{};
  std::array<int, kMaxTableColumns + 1> end{};
};

// Widens column c of `cur` over `line` into `wide` (whose column c + 1 is
// already widened).
void widen_column(std::string_view line, int c, int n, const CenterRanges& cur,
                  CenterRanges& wide) {
  int s = cur.start[c];
  while (s > 0 && !is_blank_at(line, s - 1)) --s;
  int e = cur.end[c];
  const int len = static_cast<int>(line.size());
  while (e + 1 < len && e < 1024 && !is_blank_at(line, e + 1)) {
    if (c < n - 1 && e + 1 >= wide.start[c + 1]) break;
    ++e;
  }
  wide.start[c] = s;
  wide.end[c] = e;
}

// True when `line` widens every column without touching a neighbour and
// reaches far enough; `wide` then holds the widened ranges.
bool widen_line(std::string_view line, int n, int strict, const CenterRanges& cur,
                CenterRanges& wide) {
  wide = cur;
  for (int c = n - 1; c >= 1; --c) widen_column(line, c, n, cur, wide);
  for (int c = 1; c < n; ++c) {
    if (wide.start[c] <= cur.end[c - 1] || wide.end[c] >= cur.start[c + 1]) return false;
  }
  const int k = std::max(1, n - strict);
  return static_cast<int>(line.size()) >= cur.start[k];
}

bool matches_set(TableEnv& env, std::string_view pattern, std::string_view line) {
  return !pattern.empty() && env.match(pattern, line) == 0;
}

void justify_center(TableEnv& env, std::span<const std::string> lines, const ColumnOptions& o,
                    ColumnLayout& l) {
  const int n = l.column_count;
  if (n < 1 || n > kMaxTableColumns) return;
  CenterRanges cur, wide;
  std::copy_n(l.start.begin(), n, cur.start.begin());
  std::copy_n(l.end.begin(), n, cur.end.begin());
  cur.start[0] = 0;
  cur.start[n] = kLineEndPosition;
  const int strict = std::max(1, o.strict_justify);
  for (const std::string& line : lines) {
    if (matches_set(env, o.skip_justify, line) || matches_set(env, o.skip_justify2, line)) continue;
    if (matches_set(env, o.stop_justify, line)) break;
    if (widen_line(line, n, strict, cur, wide)) cur = wide;
  }
  std::copy_n(cur.start.begin(), n, l.start.begin());
  std::copy_n(cur.end.begin(), n, l.end.begin());
  l.end[n - 1] = kLineEndPosition;
  if (n > 1) l.end[0] = l.start[1] - 1;
}

void correct_columns(ColumnLayout& l, int correction) {
  for (int c = 1; c < l.column_count; ++c) {
    l.start[c] = std::max(0, l.start[c] + correction);
    l.end[c] += correction;
  }
  l.start[0] = 0;
}

}  // namespace

void ColumnLayout::clear() {
  for (std::string& l : labels) l.clear();
  start.fill(0);
  end.fill(0);
  column_count = 0;
}

ColumnLayoutResult locate_table_columns(TableEnv& env, std::string_view header,
                                        std::span<const std::string> lines,
                                        const ColumnOptions& options, ColumnLayout& layout) {
  const std::string_view d = options.column_delimiter;
  if (d.size() < 2 || d.front() != '"' || d.back() != '"') {
    env.log_af_error(kNotQuoted, "");
    return ColumnLayoutResult::kDelimiterNotQuoted;
  }
  layout.clear();
  const int found = split_labels(header, d.substr(1, d.size() - 2), layout);
  if (found > kMaxTableColumns) {
    env.log_issue(env.search_object_name(),
                  "Table header has more than 30 column labels; the labels after the 30th are "
                  "dropped",
                  trim_view(header), false);
  }
  const std::string_view flag = options.table_flag;
  const bool left = flag == "left justified", right = flag == "right justified";
  const bool center = flag == "center justified";
  if (!left && !right && !center) return ColumnLayoutResult::kLabelRanges;
  // A header without labels has nothing to justify.
  if (layout.column_count == 0) return ColumnLayoutResult::kJustified;
  if (left) justify_left(layout);
  if (right) justify_right(layout);
  if (center) justify_center(env, lines, options, layout);
  if (options.justify_correction != 0) correct_columns(layout, options.justify_correction);
  return ColumnLayoutResult::kJustified;
}

std::string_view cut_cell(std::string_view line, const ColumnLayout& layout, int column) {
  assert(column >= 0 && column < layout.column_count);
  const int start = layout.start[column];
  assert(start >= 0);
  const int last = std::min(layout.end[column], static_cast<int>(line.size()) - 1);
  if (start > last) return {};
  return trim_view(line.substr(static_cast<size_t>(start), static_cast<size_t>(last - start + 1)));
}

}  // namespace kivra
