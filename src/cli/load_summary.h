// What `kivra load` prints when a load ends: per search the blocks found and
// the items saved, the output report's errors and warnings, the elapsed time.
#ifndef KIVRA_CLI_LOAD_SUMMARY_H_
#define KIVRA_CLI_LOAD_SUMMARY_H_

#include <string>

#include "base/run_context.h"

namespace kivra {

struct LoadReport {
  const RunContext* run = nullptr;  // the run that took place
  bool completed = false;           // it ended normally
  std::string reason;               // why not, when it did not
  double seconds = 0;               // elapsed
};

// The summary as lines of text for people.
std::string summary_text(const LoadReport& report);
// The summary as one JSON document (followed by a newline).
std::string summary_json(const LoadReport& report);

}  // namespace kivra

#endif  // KIVRA_CLI_LOAD_SUMMARY_H_
