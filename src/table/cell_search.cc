#include "table/cell_search.h"

namespace kivra {

int run_simple_table_search(TableEnv&, std::span<const std::string>, const ColumnLayout&,
                            TableSearchObject&, int) {
  return 0;
}

}  // namespace kivra
