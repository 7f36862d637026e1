// What the table searches need from the rest of the engine: the
// specification, the output report, the matcher and the variable store.
// Tests and the load run each provide one.
#ifndef KIVRA_TABLE_TABLE_ENV_H_
#define KIVRA_TABLE_TABLE_ENV_H_

#include <string>
#include <string_view>

#include "spec/table_search_object.h"

namespace kivra {

class TableEnv : public TableSpecAccess {
 public:
  // Matches `pattern` against `line` (a table line, with its line end).
  // Returns 0 on a match, else the matcher's negative result. The captures
  // of the attempt are kept until the next match, store or clear.
  virtual int match(std::string_view pattern, std::string_view line) = 0;
  // The same for a whole table line, which the run's matcher reads in place
  // of a copy.
  virtual int match_line(std::string_view pattern, const std::string& line) {
    return match(pattern, line);
  }
  // Stores the captures of the last match into the variable store, 'c'
  // replacing and 'x' appending, and consumes them.
  virtual void store_captures(char type) = 0;
  // Empties the captures of the last match.
  virtual void clear_captures() = 0;
  // Gives every variable that `pattern` captures the reset value " ".
  virtual void reset_variables(std::string_view pattern) = 0;
  // The text of an "AF_Error: " entry of the output report.
  virtual void log_af_error(std::string_view message, std::string_view detail) = 0;
};

}  // namespace kivra

#endif  // KIVRA_TABLE_TABLE_ENV_H_
