// Preview of the simulator models a report holds, and the user's choice of
// the models whose searches are to run.
//
// Everything the preview finds and the user chooses lives in the selection
// object file, which outlives the call: "__All_Items__" (every model of the
// specification), "__Selected_Items__" (the models found, then the models
// chosen), "__Last_Run_Selections__" (the models of the last confirmed
// choice) and "_s_all_preview_" (the search list the load then runs).
#ifndef KIVRA_PREVIEW_PREVIEW_H_
#define KIVRA_PREVIEW_PREVIEW_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/object_file.h"
#include "host/selection_dialog.h"
#include "host/status.h"

namespace kivra {

// Objects of the specification file.
inline constexpr std::string_view kPreviewPatterns = "_preview_patterns_";
inline constexpr std::string_view kMandatorySearches = "_ims_mandatory_";
inline constexpr std::string_view kModelSearchReferences = "_s_all_ims_ref_";
// Objects of the selection file.
inline constexpr std::string_view kAllItems = "__All_Items__";
inline constexpr std::string_view kSelectedItems = "__Selected_Items__";
inline constexpr std::string_view kLastRunSelections = "__Last_Run_Selections__";
inline constexpr std::string_view kPreviewSearches = "_s_all_preview_";

// The host services of a preview. Not owned. Without a dialog the choice is
// confirmed with the models as offered.
struct PreviewHost {
  ObjectFiles* files = nullptr;
  HostUtility* util = nullptr;
  SelectionDialog* dialog = nullptr;
};

struct PreviewRequest {
  intptr_t parent = 0;         // the caller's window, for the dialog
  std::string_view spec;       // the specification object file
  std::string_view selection;  // the selection object file
  std::string_view report;     // the report to scan; empty: none given
  bool skip_scan = false;      // reuse the findings of the previous preview
  bool show_dialog = false;    // let the user choose
};

enum class PreviewOutcome {
  kLoad,      // the search list is written: the load goes on
  kDeclined,  // the user declined the dialog: no load
  kFailed,    // a file could not be used (message says which): no load
};

struct PreviewResult {
  PreviewOutcome outcome = PreviewOutcome::kLoad;
  std::string message;  // why, when failed
};

// Scans the report (unless skip_scan), shows the dialog (when show_dialog)
// and writes "_s_all_preview_". A scan that finds no report to read says so
// through host.util and goes on with the earlier findings. Failures are
// shown through host.util as well as returned.
PreviewResult preview_and_select(PreviewHost& host, const PreviewRequest& request);

enum class ModelScanResult {
  kDone,
  kNoReport,            // no report path was given: nothing touched
  kReportNotOpened,     // nothing touched
  kSpecNotOpened,       // nothing touched
  kSelectionNotOpened,  // the selection file could not be opened, created or kept
};

// Writes "__All_Items__" (every model of "_preview_patterns_") and
// "__Selected_Items__" (the models whose pattern matches a line of `report`
// after the line matching "start pattern" and before the first line matching
// "stop pattern"). Creates the selection file when it does not exist.
// `error` says what failed.
ModelScanResult scan_preview_models(ObjectFiles& files, std::string_view spec,
                                    std::string_view selection, std::string_view report,
                                    std::string& error);

// Offers the found models, with the last confirmed choice on the right, and
// stores a confirmed choice as "__Selected_Items__" and
// "__Last_Run_Selections__". `dialog` may be null (confirmed as offered).
PreviewOutcome select_preview_models(ObjectFiles& files, SelectionDialog* dialog, intptr_t parent,
                                     std::string_view selection, std::string& error);

// Writes "_s_all_preview_": the searches of "_ims_mandatory_", then those of
// each selected model, numbered "1", "2", ... False, with `error` set, when
// a file could not be opened or kept.
bool build_preview_search_list(ObjectFiles& files, std::string_view spec,
                               std::string_view selection, std::string& error);

// Reading the preview search list during the load. Both leave every other
// open file as it is (the specification stays open); a selection file the
// run already has open (its output) is read from its working copy.
// The labels of "_s_all_preview_" as a text list; false when it cannot be read.
bool read_preview_search_list(ObjectFiles& files, std::string_view selection, std::string& labels);
// The search object named under `label`; empty when absent.
std::string read_preview_search(ObjectFiles& files, std::string_view selection,
                                std::string_view label);

}  // namespace kivra

#endif  // KIVRA_PREVIEW_PREVIEW_H_
