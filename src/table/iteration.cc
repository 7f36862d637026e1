// The stream and equipment iterations: one table search per name of a
// flowsheet list, each aimed at its name through a variable and the
// search's table start patterns.
#include "table/iteration.h"

#include <cmath>
#include <string>

#include "capture/variables.h"
#include "table/flowsheet_lists.h"
#include "table/table_search.h"
#include "table/table_start.h"

namespace kivra {
namespace {

struct Iteration {
  std::string_view list;      // the flowsheet list walked
  std::string_view variable;  // the variable naming the current member
  bool streams;               // "#STREAM": the name is filtered on and put back bare
  std::string_view status_text;
};

constexpr Iteration kStreams{kStreamList, "#STREAM", true, "Processing streams in the flowsheet"};
constexpr Iteration kEquipment{kEquipmentList, "#EQUIP", false, "Processing equipment items"};

// The search's table start templates, kept for the whole iteration.
struct StartTemplates {
  std::string table_start, pre_table_start;
};

// Expands the search's table start patterns from their templates for `name`.
// A stream name is expanded with a blank before it, so that the quoted
// literal a reference becomes does not match inside a longer name.
void aim_table_start(CaptureRun& run, const Iteration& it, const StartTemplates& t,
                     const std::string& name, TableTurn& turn) {
  SearchDef& s = run.search;
  s.table_start = t.table_start;
  s.pre_table_start = t.pre_table_start;
  std::string& current = it.streams ? run.current_stream_text : turn.current_equipment_text;
  current = it.streams ? " " + name : name;
  set_variable(run, it.variable, current);
  if (!s.pre_table_start.empty())
    expand_pattern_template(run, run.variable_object, s.pre_table_start, kTemplatePatternMode);
  expand_pattern_template(run, run.variable_object, s.table_start, kTemplatePatternMode);
  if (it.streams) {
    current = name;
    set_variable(run, it.variable, current);
  }
}

// The share of the run's progress the equipment turns take, step by step.
struct TurnProgress {
  bool on = false;
  double end = 0, step = 0;
  void advance(CaptureRun& run) const {
    if (!on) return;
    run.progress += step;
    if (run.progress > end) run.progress = end;
  }
};

// The turns over `names`, loaded from the list; the list object itself is
// left as it was (the caller writes back what it must).
int run_turns(CaptureRun& run, const Iteration& it, int64_t from, TableStartSearch search,
              FlowsheetList& names) {
  const StartTemplates templates{run.search.table_start, run.search.pre_table_start};
  std::string name;
  const bool any = names.first(name);
  status_line(run, kStatusStage, it.status_text);
  if (!any) return 0;
  TurnProgress progress;
  if (!it.streams) {
    progress.on = true;
    progress.end = std::floor(run.progress) + run.progress_step;
    progress.step = run.progress_step / names.count();
  }
  TableStartMemory memory(from);
  TableTurn turn;
  turn.names = &names;
  if (search == TableStartSearch::kRemembered) turn.memory = &memory;
  for (;;) {
    if (poll_stop(run)) return kRunStopPressed;
    progress.advance(run);
    aim_table_start(run, it, templates, name, turn);
    // A turn answered from the memory reads on where the memory stops, most
    // often within the bytes the report reader holds: going back to `from`
    // would make it read them again (a megabyte a table).
    const bool remembered = uses_table_start_memory(run, turn.memory);
    if (!remembered && !run.report_file.seek(from)) {
      log_af_error(run, "Unable to rewind the file", "");
      return kRunReportError;
    }
    const int members = names.count();
    const int status = run_table_search(run, &turn);
    if (run_must_stop(status)) return status;
    // A turn that handled no name would be repeated for ever.
    if (names.count() == members) names.remove(name);
    const bool last = !names.first(name);
    empty_variable_store(run);
    if (last) return 1;
  }
}

}  // namespace

int iterate_streams(CaptureRun& run, int64_t from, TableStartSearch search) {
  WaitCursorScope cursor(run.host.util);
  ObjectFiles& files = *run.host.files;
  run.definitions.table_objects.clear();  // the copy is an object of the specification
  files.delete_object(run.spec_path, kStreamListCopy);
  files.copy_object(run.spec_path, kStreamList, run.spec_path, kStreamListCopy);
  FlowsheetList names;
  names.load(run, kStreamList);
  const int status = run_turns(run, kStreams, from, search, names);
  // After the last stream the list is whole again, as "stream_list_copy"
  // holds it: the object was never rewritten. A stopped or failed iteration
  // leaves it as the turns left it.
  if (status != 1) names.store(run);
  return status;
}

int iterate_equipment(CaptureRun& run, int64_t from, TableStartSearch search) {
  WaitCursorScope cursor(run.host.util);
  FlowsheetList names;
  names.load(run, kEquipmentList);
  const int status = run_turns(run, kEquipment, from, search, names);
  names.store(run);
  return status;
}

}  // namespace kivra
