// The simple and scroll table searches over the lines of the current table.
#include "table/cell_search.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "host/text_list.h"

namespace kivra {
namespace {

// A table search over `lines`: the lines are indexed as in the table, the
// header being line 0.
struct CellSearch {
  TableEnv& env;
  std::span<const std::string> lines;
  const ColumnLayout& layout;
  TableSearchObject& object;
  TableRowMemo* rows;

  int count() const { return static_cast<int>(lines.size()); }
  bool matches(std::string_view pattern, int line) {
    return env.match_line(pattern, lines[static_cast<size_t>(line)]) == 0;
  }
  // The cell of `line` in the object's current column tested against
  // `pattern`; the matcher's result.
  int match_cell(std::string_view pattern, int line) {
    std::string_view cell =
        cut_cell(lines[static_cast<size_t>(line)], layout, object.current_column);
    return env.match(pattern, cell);
  }
  // The same with the pattern's variables reset first: a cell that does not
  // fit leaves them empty.
  int reset_and_match_cell(std::string_view pattern, int line) {
    env.reset_variables(pattern);
    return match_cell(pattern, line);
  }
};

// The line of the match numbered `occurrence` (from 0) of `pattern` from
// `from` on, or -1. The env's last match is the one the scan ends with: the
// line found, or the last line.
int nth_match(CellSearch& s, std::string_view pattern, int from, int occurrence) {
  const int known = s.rows ? s.rows->find(pattern, from, occurrence) : TableRowMemo::kUnknown;
  if (known != TableRowMemo::kUnknown) {
    const int last = known >= 0 ? known : s.count() - 1;
    if (last >= from) s.matches(pattern, last);
    return known;
  }
  int seen = 0, found = -1;
  for (int i = from; i < s.count(); ++i) {
    if (s.matches(pattern, i) && seen++ == occurrence) {
      found = i;
      break;
    }
  }
  if (s.rows) s.rows->remember(pattern, from, occurrence, found);
  return found;
}

// The first line from `from` on that matches `pattern`, or -1.
int find_line(CellSearch& s, std::string_view pattern, int from) {
  return nth_match(s, pattern, from, 0);
}

// The line of the match numbered `occurrence` (from 0) of the search
// pattern from `from` on, its captures stored; -1 when there are fewer.
int find_row(CellSearch& s, int from, int occurrence) {
  const int row = nth_match(s, s.object.search_pattern, from, occurrence);
  if (row >= 0) {
    s.env.store_captures('c');
    return row;
  }
  s.env.reset_variables(s.object.search_pattern);
  return -1;
}

// One cell per refiner object, each at its own line offset below row m and
// above the stop refiner line. Refiners that do not load are passed over.
void run_refiners(CellSearch& s, int m) {
  int bound = 0;  // the stop refiner line; 0 when there is none
  if (!s.object.stop_refiner_pattern.empty()) {
    bound = std::max(0, find_line(s, s.object.stop_refiner_pattern, m + 1));
  }
  // The refiner loads change the object's column and cell pattern, never
  // its list.
  std::string rest = s.object.refiner_objects, name;
  while (take_first_item(rest, name) == 0) {
    if (load_refiner_object(s.env, name, s.layout.label_list(), s.object) == 0) continue;
    const int t = m + s.object.line_offset;
    if ((bound > 0 && t >= bound) || t >= s.count()) continue;
    if (s.reset_and_match_cell(s.object.cell_pattern, t) == 0) s.env.store_captures('c');
    s.env.clear_captures();
  }
}

// The rows below row m while each fits the scroll patterns. 1 when a row
// ended the scroll, 0 when it ran to the last line.
int scroll_rows(CellSearch& s, int m) {
  const TableSearchObject& o = s.object;
  const char type = o.type == TableSearchType::kScroll ? 'x' : 'c';
  for (int i = m + 1, l = 0; i < s.count(); ++i, ++l) {
    if (!o.stop_pattern.empty() && s.matches(o.stop_pattern, i)) return 1;
    if (!s.matches(o.scroll_pattern, i)) return 1;
    s.env.store_captures(type);
    if (s.match_cell(o.scroll_cell_pattern, i) != 0) return 1;
    s.env.store_captures(type);
    if (o.type == TableSearchType::kScrollLineNum && l >= o.scroll_line_limit - 1) return 1;
  }
  return 0;
}

}  // namespace

int TableRowMemo::find(std::string_view pattern, int from, int occurrence) const {
  for (const Entry& e : entries_) {
    if (e.from == from && e.occurrence == occurrence && e.pattern == pattern) return e.row;
  }
  return kUnknown;
}

void TableRowMemo::remember(std::string_view pattern, int from, int occurrence, int row) {
  entries_.push_back({std::string(pattern), from, occurrence, row});
}

int run_simple_table_search(TableEnv& env, std::span<const std::string> lines,
                            const ColumnLayout& layout, TableSearchObject& object, int occurrence,
                            TableRowMemo* rows) {
  assert(occurrence >= 0);
  CellSearch s{env, lines, layout, object, rows};
  int j = 1;
  if (!object.start_pattern.empty()) {
    const int start = find_line(s, object.start_pattern, j);
    if (start < 0) return 0;
    env.store_captures('c');
    j = start + 1;
  }
  if (object.scrolling) {
    env.reset_variables(object.scroll_pattern);
    env.reset_variables(object.scroll_cell_pattern);
  }
  env.reset_variables(object.search_pattern);
  const int m = find_row(s, j, occurrence);
  if (m < 0) return 0;
  if (!object.refiner_objects.empty()) {
    run_refiners(s, m);
    return 1;
  }
  const int r = s.reset_and_match_cell(object.cell_pattern, m);
  if (!object.scrolling || r != 0) return r;
  env.store_captures(object.type == TableSearchType::kScroll ? 'x' : 'c');
  return scroll_rows(s, m);
}

}  // namespace kivra
