// The variable store: captured values by name, kept either in memory or as
// slots of the variable object of the specification file.
#ifndef KIVRA_CAPTURE_VARIABLES_H_
#define KIVRA_CAPTURE_VARIABLES_H_

#include <string>
#include <string_view>

#include "run/load_run.h"

namespace kivra {

inline constexpr size_t kMemoryValueLimit = 6000;

// Stores the pairs of run.captures (consuming them) into the store: 'x'
// appends, anything else replaces. Null values are skipped, numbers normalised.
void store_captured_variables(LoadRun& run, std::string_view object, char type);

// Receives the pairs that store_captured_variables keeps: the name, the value
// as it would be stored, the type code ('c' or 'x') and the number that goes
// with the write.
class VariableSink {
 public:
  virtual ~VariableSink() = default;
  virtual void put(std::string_view name, std::string_view value, char type, double number) = 0;
};
// The same filtering and normalising, with the pairs handed to `sink`.
void store_captured_variables(LoadRun& run, VariableSink& sink, char type);
// Stores one value into the in-memory lists ('x' appends, anything else
// replaces); absent lists take nothing.
void store_memory_variable(LoadRun& run, std::string_view name, std::string_view value, char type);
// The same, with the name's NameValueList::hash_of computed beforehand.
void store_memory_variable(LoadRun& run, std::string_view name, uint32_t hash,
                           std::string_view value, char type);
// Gives every variable captured by run.cur_pattern the reset value " ".
void reset_pattern_variables(LoadRun& run);
// The capture names of `pattern` that reset_pattern_variables resets, into `r`.
void make_reset_names(std::string_view pattern, ResetNames& r);
// Gives the variables of `r` (made by make_reset_names) the reset value.
void reset_variables(LoadRun& run, const ResetNames& r);
// The variable's value (empty when unknown); 0, or the slot read status.
int read_variable(LoadRun& run, std::string_view name, std::string& out);
// Deletes the listed names from the in-memory store; 0 when a list is absent.
int clear_listed_variables(LoadRun& run, const TextVector* names);
// Takes pairs from run.captures until `name`; its trimmed value goes to `out`.
void read_captured_value(LoadRun& run, std::string_view name, std::string& out);

}  // namespace kivra

#endif  // KIVRA_CAPTURE_VARIABLES_H_
