// The variable store: captured values by name, kept either in memory or as
// slots of the variable object of the specification file.
#ifndef KIVRA_CAPTURE_VARIABLES_H_
#define KIVRA_CAPTURE_VARIABLES_H_

#include <string>
#include <string_view>

#include "capture/variable_store.h"
#include "pattern/scanner.h"
#include "pattern/templates.h"

namespace kivra {

inline constexpr size_t kMemoryValueLimit = 6000;

// Stores the pairs of run.captures (consuming them) into the store:
// kStoreAppend appends, anything else replaces. Null values are skipped,
// numbers normalised.
void store_captured_variables(CaptureRun& run, std::string_view object, char type);

// The sink a scan hands found captures to: store_captured_variables into
// run.variable_object. The captures handed over are run.captures.
CaptureSink variable_sink(CaptureRun& run);
// The reader templates use: the in-memory store when the run keeps variables
// in memory, else the slots of `object` in the specification file.
VariableReader variable_reader(CaptureRun& run);
// Template expansion and pattern substitution over the run's store (see
// pattern/templates.h); substitute_pattern_variables rewrites run.cur_pattern
// with the variables of run.variable_object.
void expand_pattern_template(CaptureRun& run, std::string_view object, std::string& text, int mode);
void substitute_pattern_variables(CaptureRun& run);

// Where a stored value came from: the captured characters as the line holds
// them (blanks at either end left out) and the column of the first (from 0)
// in the line piece read last.
struct CaptureSpan {
  std::string_view text;
  size_t first = 0;
};

// Receives the pairs that store_captured_variables keeps: the name, the value
// as it would be stored, the store code (kStoreReplace or kStoreAppend), the
// number that goes with the write and where the value came from.
class VariableSink {
 public:
  virtual ~VariableSink() = default;
  virtual void put(std::string_view name, std::string_view value, char type, double number,
                   const CaptureSpan& span) = 0;
};
// The same filtering and normalising, with the pairs handed to `sink`.
void store_captured_variables(CaptureRun& run, VariableSink& sink, char type);
// Stores one value into the in-memory lists (kStoreAppend appends, anything else
// replaces); absent lists take nothing.
void store_memory_variable(CaptureRun& run, std::string_view name, std::string_view value,
                           char type);
// The same, with the name's NameValueList::hash_of computed beforehand.
void store_memory_variable(CaptureRun& run, std::string_view name, uint32_t hash,
                           std::string_view value, char type);
// Gives every variable captured by run.cur_pattern the reset value " ".
void reset_pattern_variables(CaptureRun& run);
// The capture names of `pattern` that reset_pattern_variables resets, into `r`.
void make_reset_names(std::string_view pattern, ResetNames& r);
// Gives the variables of `r` (made by make_reset_names) the reset value.
void reset_variables(CaptureRun& run, const ResetNames& r);
// The variable's value (empty when unknown); 0, or the slot read status.
int read_variable(CaptureRun& run, std::string_view name, std::string& out);
// Deletes the listed names from the in-memory store; 0 when a list is absent.
int clear_listed_variables(CaptureRun& run, const TextVector* names);
// Takes pairs from run.captures until `name`; its trimmed value goes to `out`.
void read_captured_value(CaptureRun& run, std::string_view name, std::string& out);

}  // namespace kivra

#endif  // KIVRA_CAPTURE_VARIABLES_H_
