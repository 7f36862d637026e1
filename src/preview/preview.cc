/*
 * Runs the preview as up to three steps: scan the report, offer the models, write the search list.
 * The steps hand their results on through the selection file, not in memory, so their order
 * matters. A failed step ends the run, and its error text is both shown and returned.
 */
#include "preview/preview.h"

namespace kivra {
namespace {

PreviewResult failed(HostUtility& util, std::string message) {
  message.insert(0, "Preview: ");
  util.message(message);
  return PreviewResult{PreviewOutcome::kFailed, std::move(message)};
}

// The scan, or what the user is told instead. False when the preview cannot
// go on.
bool scan(PreviewHost& host, const PreviewRequest& request, std::string& error) {
  // The cases that break leave `error` for the caller, which shows it through failed(); a message
  // here as well would tell the user twice.
  switch (
      scan_preview_models(*host.files, request.spec, request.selection, request.report, error)) {
    case ModelScanResult::kDone: return true;
    case ModelScanResult::kNoReport:
      host.util->message("Preview: no report was given, so no report was scanned");
      return true;
    case ModelScanResult::kReportNotOpened:
      host.util->message("Preview: " + error + ", so no report was scanned");
      return true;
    case ModelScanResult::kSpecNotOpened:
    case ModelScanResult::kSelectionNotOpened: break;
  }
  return false;
}

}  // namespace

PreviewResult preview_and_select(PreviewHost& host, const PreviewRequest& request) {
  if (request.selection.empty()) {
    return failed(*host.util, "a preview needs a selection object file, and none was given");
  }
  std::string error;
  if (!request.skip_scan && !scan(host, request, error)) return failed(*host.util, error);
  if (request.show_dialog) {
    // Declining returns before the search list is rebuilt, so the list of an earlier preview stays
    // in the selection file.
    switch (
        select_preview_models(*host.files, host.dialog, request.parent, request.selection, error)) {
      case PreviewOutcome::kLoad: break;
      case PreviewOutcome::kDeclined: return PreviewResult{PreviewOutcome::kDeclined, {}};
      case PreviewOutcome::kFailed: return failed(*host.util, error);
    }
  }
  WaitCursorScope cursor(host.util);
  if (!build_preview_search_list(*host.files, request.spec, request.selection, error)) {
    return failed(*host.util, error);
  }
  return PreviewResult{};
}

}  // namespace kivra
