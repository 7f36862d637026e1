// The scanner and matcher over a whole LoadRun, as the tests drive them:
// modes by their names, scan kinds by number (0 "start pattern", 2
// "temp_start_pat_stop_1", other: plain).
#ifndef KIVRA_TESTS_SUPPORT_SCAN_RUN_H_
#define KIVRA_TESTS_SUPPORT_SCAN_RUN_H_

#include <string_view>
#include <vector>

#include "capture/variables.h"
#include "pattern/explain.h"
#include "pattern/scanner.h"
#include "run/load_run.h"

namespace kivra {

inline int scan_report(LoadRun& run, std::string_view mode, int line_limit, bool range) {
  Scan scan = scan_of(run);
  return scan_report(scan, scan_mode_of(mode), line_limit, range);
}

inline int scan_report(LoadRun& run, const PatternHandle& compiled, std::string_view mode,
                       int line_limit, bool range) {
  Scan scan = scan_of(run);
  return scan_report(scan, compiled, scan_mode_of(mode), line_limit, range);
}

inline int scan_for_pattern(LoadRun& run, std::string_view pattern, int kind, bool range,
                            int64_t& pos, int line_limit) {
  Scan scan = scan_of(run);
  const ScanMode mode = kind == 0   ? ScanMode::kStart
                        : kind == 2 ? ScanMode::kStartStop1
                                    : ScanMode::kPlain;
  return scan_for_pattern(scan, pattern, mode, range, pos, line_limit);
}

inline int match_text_explained(LoadRun& run, std::string_view pattern,
                                std::vector<ElementStep>& steps) {
  return match_text_explained(run.patterns, pattern, run.cur_line, run.captures, run.line_pos,
                              steps);
}

}  // namespace kivra

#endif  // KIVRA_TESTS_SUPPORT_SCAN_RUN_H_
