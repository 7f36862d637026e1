#include "table/column_layout.h"

namespace kivra {

void ColumnLayout::clear() {
  for (std::string& l : labels) l.clear();
  start.fill(0);
  end.fill(0);
  column_count = 0;
}

ColumnLayoutResult locate_table_columns(TableEnv&, std::string_view, std::span<const std::string>,
                                        const ColumnOptions&, ColumnLayout& layout) {
  layout.clear();
  return ColumnLayoutResult::kLabelRanges;
}

std::string_view cut_cell(std::string_view, const ColumnLayout&, int) { return {}; }

}  // namespace kivra
