// The table searches' view of a run: every TableEnv service is the run's
// own (specification file, output report, matcher, variable store).
#ifndef KIVRA_TABLE_RUN_TABLE_ENV_H_
#define KIVRA_TABLE_RUN_TABLE_ENV_H_

#include <string>
#include <string_view>
#include <vector>

#include "capture/variable_store.h"
#include "pattern/pattern_handle.h"
#include "table/table_env.h"

namespace kivra {

// Not owned: `run` must outlive the env. match() leaves its captures in
// run.captures (and where it stopped in run.line_pos); reset_variables()
// leaves the pattern in run.cur_pattern. run.cur_line is not touched.
class RunTableEnv final : public TableEnv {
 public:
  explicit RunTableEnv(CaptureRun& run) : run_(run) {}
  // The captures after a table search come from the lines they were read on.
  ~RunTableEnv() override;

  std::string read_spec_slot(std::string_view object, std::string_view slot) override;
  // The run's cache of table objects while its variables are in memory (as
  // long as the search items are kept: nothing then writes to the objects
  // the loads read); null, and the cache emptied, otherwise.
  TableObjectCache* object_cache() override;
  std::string_view search_object_name() const override;
  void log_issue(std::string_view context, std::string_view message, std::string_view detail,
                 bool error) override;
  void expand_name_template(std::string& text) override;
  int match(std::string_view pattern, std::string_view line) override;
  int match_line(std::string_view pattern, const std::string& line) override;
  void store_captures(char type) override;
  void clear_captures() override;
  void reset_variables(std::string_view pattern) override;
  void log_af_error(std::string_view message, std::string_view detail) override;

 private:
  // Tells the load's trace which table line, and which of its columns,
  // `text` (a view into a table line) is.
  void trace_text(std::string_view text);

  // The parsed form of `pattern`, from the patterns this env matched
  // before, else from the run's pattern cache. A table's passes match their
  // objects' patterns in the same order each time: the one after the last
  // found is tried first.
  const PatternHandle& handle_of(std::string_view pattern);

  CaptureRun& run_;
  std::string line_;  // the line being matched, reused from match to match
  struct KnownPattern {
    std::string text;
    PatternHandle handle;
  };
  std::vector<KnownPattern> known_;
  size_t next_known_ = 0;
};

}  // namespace kivra

#endif  // KIVRA_TABLE_RUN_TABLE_ENV_H_
