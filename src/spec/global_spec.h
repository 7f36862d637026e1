// The global object of a mapping specification: the files of a load run and
// the settings that hold for the whole run.
#ifndef KIVRA_SPEC_GLOBAL_SPEC_H_
#define KIVRA_SPEC_GLOBAL_SPEC_H_

#include <string_view>

#include "spec/search_def.h"

namespace kivra {

inline constexpr std::string_view kGlobalSpecObject = "_global_spec_";

// Reads "_global_spec_" of the open specification file: opens the report,
// creates the output report, opens or creates the output object file and
// writes its fixed objects. Returns 1, or kRunFileError / kRunReportError after
// showing the reason; whatever was opened stays open for end_run to close.
int read_global_spec(SpecRun& run);

// Builds the page-break code table from a text list of decimal codes.
void parse_page_breaks(std::string list, std::array<int, 11>& codes);

}  // namespace kivra

#endif  // KIVRA_SPEC_GLOBAL_SPEC_H_
