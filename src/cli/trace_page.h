// The page of a load trace: one self-contained HTML file (no network, no
// outside script or style) that shows per search the report lines of each
// block with the captured spans highlighted and labelled by variable, the
// lines of a block that no item matched shaded, table columns over their
// header line, and the output objects, each slot linking to the spans it
// was composed of.
#ifndef KIVRA_CLI_TRACE_PAGE_H_
#define KIVRA_CLI_TRACE_PAGE_H_

#include <ostream>
#include <string>

#include "cli/trace_view.h"

namespace kivra {

// Writes the page of `view`, with the report lines from `report` (a note
// says so when it could not be read).
void write_trace_page(const TraceView& view, const ReportLines& report, const TraceLimits& limits,
                      std::ostream& out);

// Reads the trace `jsonl_path` and the report it names and writes the page
// to `html_path`; false with `error` when a file cannot be read or written.
bool make_trace_page(const std::string& jsonl_path, const std::string& html_path,
                     const TraceLimits& limits, std::string& error);

}  // namespace kivra

#endif  // KIVRA_CLI_TRACE_PAGE_H_
