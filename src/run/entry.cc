/*
 * Checks load and copy requests passed as C strings and carries them out over a run object. A load
 * may first go through a preview or a prepared selection, which decides whether run_load is
 * called, and its elapsed time is then written to a report. A copy counts as done only when its
 * destination can be opened afterwards. The process-wide functions at the end share one lazily
 * built object, so its run and last outcome persist between calls.
 */
#include "run/entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "host/terminal.h"
#include "preview/preview.h"
#include "run/run_load.h"

namespace kivra {
namespace {

// Null counts as fitting, which lets an absent selection through; a text of exactly kArgLimit
// characters still fits.
bool too_long(const char* text) { return text != nullptr && std::strlen(text) > kArgLimit; }

// Writes the timing report. A report that cannot be created is skipped;
// one created but not written whole (a full disk) is a failure, returned.
std::string write_timing_report(long long start, long long finish) {
  std::FILE* f = std::fopen(kTimingReport, "w");
  if (f == nullptr) return "";
  // Cleared so that an older error is not reported as the reason for this write.
  errno = 0;
  bool ok = std::fprintf(f,
                         "Start time : %lld SEC\nFinish time : %lld SEC\n\nTotal processing "
                         "time : %lld SEC",
                         start, finish, finish - start) > 0;
  int saved = errno;
  // Buffered text may reach the disk only here, so the close is checked too. It runs even after a
  // failed print, but then the print's error is kept.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok) return "";
  return std::string("cannot write ") + kTimingReport + ": " +
         (saved != 0 ? std::strerror(saved) : "write error");
}

}  // namespace

PreviewSwitch parse_preview_switch(const char* switches) {
  PreviewSwitch p;
  if (switches == nullptr || switches[0] != '-' || switches[1] != 'p') return p;
  p.preview = true;
  if (switches[2] == '\0') return p;
  // At most two option characters are read, in either order: "-pds" sets both, "-pxd" sets only
  // skip_scan, and in "-pxxd" the d comes too late to count.
  for (int i = 2; i < 4 && switches[i] != '\0'; ++i) {
    if (switches[i] == 'd') p.skip_scan = true;
    if (switches[i] == 's') p.show_dialog = true;
  }
  return p;
}

LoadOutcome load_data(LoadRun& run, intptr_t parent, const char* spec, const char* report,
                      const char* output, const char* switches, const char* selection) {
  WaitCursorScope cursor(run.host.util);
  LoadOutcome outcome;
  if (spec == nullptr || report == nullptr || output == nullptr || switches == nullptr)
    return outcome;
  // An argument that does not fit is refused: a cut path would name another file.
  if (too_long(spec) || too_long(report) || too_long(output) || too_long(switches) ||
      too_long(selection)) {
    return outcome;
  }
  run.args = LoadArgs{spec, report, output, switches, selection ? selection : ""};
  // Set again for each call, since an earlier load over the same run may have cleared it.
  run.timing_report = kTimingReport;

  int go = 1;
  PreviewSwitch p = parse_preview_switch(switches);
  if (p.preview) {
    PreviewHost host{run.host.files, run.host.util, run.host.dialog};
    PreviewRequest request{parent,          spec,        run.args.selection,
                           run.args.report, p.skip_scan, p.show_dialog};
    PreviewResult preview = preview_and_select(host, request);
    // A declined dialog and any other outcome but kLoad both give result 0; the declined field
    // tells them apart.
    go = preview.outcome == PreviewOutcome::kLoad ? 1 : 0;
    outcome.declined = preview.outcome == PreviewOutcome::kDeclined;
  } else if (selection != nullptr && selection[0] != '\0') {
    // Reached only without a preview, which gets the selection in its request instead.
    go = run.host.files->prepare_selection(selection, spec) == 0 ? 1 : 0;
  }
  run.host.util->wait_cursor(2);
  if (go == 1) {
    long long start = static_cast<long long>(std::time(nullptr));
    // The status does not change the result: a run that ends in an error still gives result 1.
    outcome.status = run_load(run, spec);
    outcome.ran = true;
    long long finish = static_cast<long long>(std::time(nullptr));
    // A run refused because the timing report is one of its files clears it.
    if (!run.timing_report.empty()) outcome.timing_failure = write_timing_report(start, finish);
  }
  outcome.result = go;
  return outcome;
}

int load_data_args(LoadRun& run, intptr_t parent, const char* const* args, int count) {
  if (count < 4 || args == nullptr) return 0;
  std::string selection;
  // An absent selection is passed on as empty text, which load_data treats like null when there is
  // no preview.
  if (count >= 5 && args[4] != nullptr) selection = args[4];  // too long: refused below
  return load_data(run, parent, args[0], args[1], args[2], args[3], selection.c_str()).result;
}

int copy_data(ObjectFiles& files, HostUtility& util, const char* source, const char* destination) {
  WaitCursorScope cursor(&util);
  if (source == nullptr || destination == nullptr) return 0;
  int ok = 0;
  // Opened only to prove that the source can be read, and closed again before the copy starts.
  if (files.open_read(source) == 0) {
    ok = 1;
    files.close_discard(source);
  }
  if (ok == 1) {
    // A failed copy over an older destination leaves that file there: it
    // opens, but the copy was not made.
    if (files.copy_file(source, destination) != 0) {
      ok = 0;
    } else if (files.open_read(destination) == 0) {
      files.close_discard(destination);
    } else {
      ok = 0;
    }
  }
  util.wait_cursor(2);
  return ok;
}

namespace {

struct Process {
  std::unique_ptr<ObjectFiles> files = make_sqlite_object_files();
  TerminalStatus status;
  TerminalUtility util;
  SettingsRegistry registry;
  TerminalSelectionDialog dialog;
  LoadRun run;
  LoadOutcome last;
  // The host points at sibling members, so this object must stay at one address and keep files
  // alive as long as the run is used.
  Process() { run.host = Host{files.get(), &status, &util, &registry, &dialog}; }
};

Process& process() {
  // Built on the first call; if construction throws, the next call tries again.
  static Process* p = new Process();  // lives for the process; never destroyed mid-call
  return *p;
}

}  // namespace

LoadRun& process_load_run() { return process().run; }
const LoadOutcome& process_last_outcome() { return process().last; }

LoadOutcome process_load_data(intptr_t parent, const char* spec, const char* report,
                              const char* output, const char* switches, const char* selection) {
  Process& p = process();
  // If load_data throws, the previous outcome stays in place.
  p.last = load_data(p.run, parent, spec, report, output, switches, selection);
  return p.last;
}

TerminalSelectionDialog& process_selection_dialog() { return process().dialog; }

void set_status_verbose(bool verbose) { process().status.set_verbose(verbose); }
void set_status_quiet(bool quiet) { process().status.set_quiet(quiet); }

}  // namespace kivra
