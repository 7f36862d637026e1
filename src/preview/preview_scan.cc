// The model scan of the preview: which models of "_preview_patterns_" the
// report holds.
#include <string>
#include <vector>

#include "host/disk_files.h"
#include "pattern/matcher.h"
#include "pattern/report_file.h"
#include "preview/preview.h"
#include "preview/selection_file.h"

namespace kivra {
namespace {

constexpr std::string_view kStartPatternSlot = "start pattern";
constexpr std::string_view kStopPatternSlot = "stop pattern";

// Tests report lines against parsed patterns. The line read last is line().
class LineTester {
 public:
  PatternHandle prepare(std::string_view pattern) { return cache_.find(pattern); }
  std::string& line() { return line_; }
  bool matches(const PatternHandle& pattern) {
    size_t end = 0;
    return match(pattern, line_, captures_, end) == kMatch;
  }

 private:
  PatternCache cache_;
  std::string line_;
  CaptureList captures_;  // not used: the preview only asks whether a line matches
};

struct Model {
  std::string name;
  PatternHandle pattern;
  bool found = false;
};

// Reads up to the first line matching `start` and returns the position after
// it; the start of the report when `start` is empty or matches no line.
int64_t scan_position(ReportFile& report, LineTester& tester, std::string_view start) {
  if (start.empty()) return 0;
  PatternHandle pattern = tester.prepare(start);
  while (report.read_line(tester.line())) {
    if (tester.matches(pattern)) return report.tell();
  }
  return 0;
}

// One pass from the scan position: a model is found when its pattern matches
// a line before the first line matching `stop` (that line included in the
// stop, not in the models). Every model's own reading would end at the same
// line, so one reading decides them all.
void find_models(ReportFile& report, LineTester& tester, std::string_view stop,
                 std::vector<Model>& models) {
  PatternHandle stop_pattern = stop.empty() ? PatternHandle() : tester.prepare(stop);
  size_t left = models.size();
  while (left > 0 && report.read_line(tester.line())) {
    if (!stop.empty() && tester.matches(stop_pattern)) return;
    for (Model& m : models) {
      if (!m.found && tester.matches(m.pattern)) {
        m.found = true;
        --left;
      }
    }
  }
}

// The models and the two bounding patterns of "_preview_patterns_".
std::vector<Model> read_models(ObjectFiles& files, std::string_view spec, LineTester& tester,
                               std::string& start, std::string& stop) {
  SlotList slots;
  files.read_slots(spec, kPreviewPatterns, slots);
  std::vector<Model> models;
  for (size_t i = 0; i < slots.names.size(); ++i) {
    if (slots.names[i] == kStartPatternSlot) {
      start = slots.texts[i];
    } else if (slots.names[i] == kStopPatternSlot) {
      stop = slots.texts[i];
    } else {
      models.push_back(Model{slots.names[i], tester.prepare(slots.texts[i])});
    }
  }
  return models;
}

// Starts the selection file's findings anew: "__All_Items__" and
// "__Selected_Items__" empty, every other object kept.
bool reset_findings(ObjectFiles& files, std::string_view selection, std::string& error) {
  if (!open_selection_file(files, selection, true, error)) return false;
  files.delete_object(selection, kAllItems);
  files.delete_object(selection, kSelectedItems);
  files.create_object(selection, kSelectedItems);
  files.create_object(selection, kAllItems);
  return true;
}

}  // namespace

ModelScanResult scan_preview_models(ObjectFiles& files, std::string_view spec,
                                    std::string_view selection, std::string_view report_path,
                                    std::string& error) {
  if (report_path.empty()) return ModelScanResult::kNoReport;
  // A report that is no regular file (a folder, a device, a pipe) could
  // never be read to its end.
  const std::string path(report_path);
  std::string why = why_not_a_regular_file(path);
  ReportFile report;
  if (!why.empty() || !report.open(path)) {
    error = "cannot open the report " + path + (why.empty() ? "" : ": " + why);
    return ModelScanResult::kReportNotOpened;
  }
  if (files.open_read(spec) != 0) {
    error = "cannot open the specification file " + std::string(spec);
    return ModelScanResult::kSpecNotOpened;
  }
  if (!reset_findings(files, selection, error)) {
    files.close_discard(spec);
    return ModelScanResult::kSelectionNotOpened;
  }
  LineTester tester;
  std::string start, stop;
  std::vector<Model> models = read_models(files, spec, tester, start, stop);
  int64_t position = scan_position(report, tester, start);
  if (report.seek(position)) find_models(report, tester, stop, models);
  for (const Model& m : models) {
    files.add_member(selection, kAllItems, m.name);
    if (m.found) files.add_member(selection, kSelectedItems, m.name);
  }
  files.close_discard(spec);
  if (!keep_selection_file(files, selection, error)) return ModelScanResult::kSelectionNotOpened;
  return ModelScanResult::kDone;
}

}  // namespace kivra
