// Flowsheet connectivity, read before the searches: which streams the
// flowsheet has and, for some simulator families, which equipment item each
// stream enters and leaves. The family is the specification's "input file
// type", compared exactly (letter case included).
#ifndef KIVRA_CONNECTIVITY_CONNECTIVITY_H_
#define KIVRA_CONNECTIVITY_CONNECTIVITY_H_

#include <string_view>

#include "base/run_context.h"
#include "connectivity/flowsheet_items.h"
#include "connectivity/report_lines.h"
#include "host/status.h"
#include "spec/search_def.h"

namespace kivra {

// The simulator families the loader tells apart.
enum class ReportFamily { kOther, kCorvid, kPipit, kChemshare, kChemcad, kWingems };

ReportFamily report_family_of(std::string_view input_type);

// The status window's stage and detail lines, at the run's percentage.
struct StatusSink {
  StatusWindow& window;
  int percent = 0;
  void line(StatusLine number, std::string_view text) { window.write(percent, number, text); }
};

// Shows the stage and runs the reader of the family of `input_type`; returns
// the family. After a "corvid" report the report stands at its start again;
// after the other readers wherever they stopped; "pipit" and other types read
// nothing.
ReportFamily determine_connectivity(ReportLines& report, const FlowsheetFiles& files,
                                    StatusSink& status, std::string_view input_type);

// The same for a run between its global specification and its searches:
// its report and files, and the family flags of the run.
void determine_connectivity(SpecRun& run, std::string_view input_type);

}  // namespace kivra

#endif  // KIVRA_CONNECTIVITY_CONNECTIVITY_H_
