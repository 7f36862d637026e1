#include "spec/table_search_object.h"

namespace kivra {

TableSearchType table_search_type_of(std::string_view) { return TableSearchType::kInvalid; }
int load_table_search_object(TableSpecAccess&, std::string_view, ColumnLabelForm,
                             std::span<const std::string>, TableSearchObject&) {
  return 0;
}
int resolve_table_column(TableSpecAccess&, std::string_view, std::span<const std::string>,
                         TableSearchObject&) {
  return 0;
}
int load_refiner_object(TableSpecAccess&, std::string_view, std::span<const std::string>,
                        TableSearchObject&) {
  return 0;
}

}  // namespace kivra
