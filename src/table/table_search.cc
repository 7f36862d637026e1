// The tabular data search: the table start, the table's lines and columns,
// the passes of the table search objects over them (once, once per stream or
// equipment column, or once per occurrence of an iterate search) and the
// saves of the output items.
#include "table/table_search.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <span>
#include <string>

#include "capture/output_items.h"
#include "capture/variables.h"
#include "host/text_list.h"
#include "pattern/scanner.h"
#include "spec/table_search_object.h"
#include "table/cell_search.h"
#include "table/column_layout.h"
#include "table/flowsheet_lists.h"
#include "table/nested_search.h"
#include "table/run_table_env.h"
#include "table/table_start.h"

namespace kivra {
namespace {

// The state of one table search.
struct TableSearch {
  TableSearch(CaptureRun& r, TableTurn& t) : run(r), turn(t), env(r), out(r) {}
  CaptureRun& run;
  TableTurn& turn;
  RunTableEnv env;
  RunNestedEnv out;
  ColumnLayout layout;
  TableSearchObject object;  // loaded again for every table search object
  std::string item_list_copy, object_name_copy;
  // Which match of a simple search's pattern is taken; grows only in an
  // iterate search. Both start afresh with every table.
  int occurrence = 0;
  int last_simple_result = 0;
  int last_save = 1;  // the result of the last save of the passes
  // Where each column's label stands in the flowsheet list, once looked up
  // (column 0 first); empty before.
  std::vector<size_t> label_positions;
  TableRowMemo rows;  // of the table collected

  std::span<const std::string> lines() const {
    const TextVector& l = *run.table_lines;
    return {l.data(), std::min(l.size(), static_cast<size_t>(run.table_line_count))};
  }
};

// The flowsheet list, variable and current name of a stream or equipment search.
struct NameList {
  FlowsheetList& list;
  std::string_view variable;
  std::string* current;
};
NameList name_list_of(CaptureRun& run, TableTurn& turn) {
  if (run.search.stream_mode) return {*turn.names, "#STREAM", &run.current_stream_text};
  return {*turn.names, "#EQUIP", &turn.current_equipment_text};
}
bool by_names(const CaptureRun& run) { return run.search.stream_mode || run.search.equipment_mode; }

// The current name leaves its list, so that the iteration moves on.
void drop_current_name(CaptureRun& run, TableTurn& turn) {
  if (!by_names(run)) return;
  NameList names = name_list_of(run, turn);
  names.list.remove(*names.current);
}

int table_not_found(CaptureRun& run, TableTurn& turn) {
  status_line(run, kStatusDetail, "Table search not found");
  log_issue(run, run.search.search_object_name, "Table start pattern not found", "", 1);
  drop_current_name(run, turn);
  return 0;
}

// Tells the load's trace the columns found over the header line.
void trace_columns(CaptureRun& run, const ColumnLayout& layout) {
  if (run.table_line_starts.empty()) return;
  std::vector<std::string_view> labels(layout.label_list().begin(), layout.label_list().end());
  const auto n = static_cast<size_t>(layout.column_count);
  run.host.trace->table_columns(TraceColumns{run.table_line_starts.front(), labels,
                                             std::span<const int>(layout.start.data(), n),
                                             std::span<const int>(layout.end.data(), n)});
}

// Collects the table's lines after the header and cuts its columns.
int collect_table(TableSearch& t) {
  CaptureRun& run = t.run;
  SearchDef& s = run.search;
  const std::string header = run.cur_line;
  if (int made = create_table_lines(run); made != 1) return made;
  if (run.host.trace != nullptr)
    run.host.trace->bound(TraceBound::kStart, "table start", run.table_line_starts.front());
  status_line(run, kStatusDetail, "Searching for tabular data");
  run.item.stop_pattern = s.table_stop;
  Scan scan{run, run, run.search, run.item, variable_sink(run)};
  scan_report(scan, ScanMode::kTable, 0, true);
  if (s.top_skip_size > 0) remove_page_headers(run, s.top_skip_size);
  const ColumnOptions options{s.column_delimiter,  s.table_flag,   s.skip_justify,
                              s.skip_justify2,     s.stop_justify, s.strict_justify,
                              s.justify_correction};
  if (locate_table_columns(t.env, header, t.lines(), options, t.layout) ==
      ColumnLayoutResult::kDelimiterNotQuoted) {
    return kRunDelimiterNotQuoted;
  }
  if (run.host.trace != nullptr) trace_columns(run, t.layout);
  t.rows = {};
  return 1;
}

// Names the pass's output object from the search's "object name" and makes it.
void name_output_object(CaptureRun& run, const std::string& object_name_copy) {
  SearchDef& s = run.search;
  s.object_name = object_name_copy;
  expand_pattern_template(run, run.variable_object, s.object_name, kTemplateNameMode);
  run.host.files->create_object(run.output_path, s.object_name);
  if (!s.no_object_name)
    run.host.files->write_slot(run.output_path, s.object_name, "object name", kStoreReplace,
                               s.object_name, 0);
}

// In the item-model form the table search objects are those the selection
// object names for the output object's "ITEM MODEL"; none without a model.
void select_item_model_list(CaptureRun& run) {
  std::string& list = *run.item_list;
  if (!is_item_model_form(list)) return;
  std::string model, keyword, selection;
  double number = 0;
  run.host.files->read_slot(run.output_path, run.search.object_name, "ITEM MODEL", model, number);
  if (model.empty()) {
    list.clear();
    return;
  }
  take_first_item(list, keyword);
  take_first_item(list, selection);
  run.host.files->read_slot(run.spec_path, selection, model, list, number);
}

// Runs the loaded table search object by its type.
void run_loaded_object(TableSearch& t) {
  CaptureRun& run = t.run;
  TableSearchObject& o = t.object;
  switch (o.type) {
    case TableSearchType::kSimple:
      t.last_simple_result =
          run_simple_table_search(t.env, t.lines(), t.layout, o, t.occurrence, &t.rows);
      t.env.store_captures(kStoreReplace);
      break;
    case TableSearchType::kScroll:
    case TableSearchType::kScrollLineNum:
      t.last_simple_result =
          run_simple_table_search(t.env, t.lines(), t.layout, o, t.occurrence, &t.rows);
      break;
    case TableSearchType::kNested:
    case TableSearchType::kNestedEmbeded: {
      const SearchDef& s = run.search;
      NestedSearch n{t.env,
                     t.out,
                     t.lines(),
                     t.layout,
                     o,
                     s.object_name,
                     s.embedded_header_found,
                     s.units_object_reference,
                     s.units_cross_reference_name};
      run_nested_table_search(
          n, o.type == TableSearchType::kNested ? NestedKind::kNested : NestedKind::kEmbeded);
      break;
    }
    case TableSearchType::kInvalid: break;
  }
}

// The table search objects of one pass; true when one of them succeeded (a
// simple or scroll search with a result other than 0).
bool run_table_search_objects(TableSearch& t) {
  CaptureRun& run = t.run;
  const ColumnLabelForm form =
      by_names(run) ? ColumnLabelForm::kTemplate : ColumnLabelForm::kAsWritten;
  bool succeeded = false;
  std::string name;
  while (take_first_item(*run.item_list, name) == 0) {
    run.host.util->process_events();
    run.host.util->wait_cursor(2);
    const int loaded = load_table_search_object(t.env, name, form, t.layout.label_list(), t.object);
    // Every valid type reads "stop pattern", which is also the scanner's
    // table stop until the next table is collected.
    if (t.object.type != TableSearchType::kInvalid) run.item.stop_pattern = t.object.stop_pattern;
    if (loaded == 0) continue;
    if (run.search.embedded_header_found && t.object.type != TableSearchType::kNestedEmbeded)
      continue;
    if (run.host.trace != nullptr) run.host.trace->begin_item(name);
    run_loaded_object(t);
    if (run.host.trace != nullptr) run.host.trace->end_item(TraceItemOutcome::kRan);
    if (t.last_simple_result != 0) succeeded = true;
  }
  return succeeded;
}

// After the pass of a stream or equipment column: the name leaves its list,
// the item is saved, and the next column headed by a listed name becomes
// current. False when no column is left.
bool next_named_column(TableSearch& t) {
  CaptureRun& run = t.run;
  NameList names = name_list_of(run, t.turn);
  names.list.remove(*names.current);
  t.last_save = save_item(run, kStoreReplace);
  if (run_must_stop(t.last_save)) return false;
  if (t.label_positions.empty()) {
    for (const std::string& label : t.layout.label_list())
      t.label_positions.push_back(names.list.position_of(label));
  }
  for (int j = 1; j < t.layout.column_count; ++j) {
    const std::string& label = t.layout.labels[static_cast<size_t>(j)];
    if (!names.list.holds(t.label_positions[static_cast<size_t>(j)])) continue;
    t.object.current_column = j;
    *names.current = label;
    set_variable(run, names.variable, label);
    return true;
  }
  return false;
}

void show_pass(CaptureRun& run, const TableTurn& turn) {
  run.host.util->process_events();
  run.host.util->wait_cursor(2);
  if (run.search.stream_mode)
    status_line(run, kStatusStage, "Processing stream " + run.current_stream_text);
  else if (run.search.equipment_mode)
    status_line(run, kStatusStage, "Processing Equipment  " + turn.current_equipment_text);
}

void run_passes(TableSearch& t) {
  CaptureRun& run = t.run;
  const SearchDef& s = run.search;
  int passes = 1;
  if (by_names(run)) {
    NameList names = name_list_of(run, t.turn);
    read_variable(run, names.variable, *names.current);
    passes = t.layout.column_count - 1;
    // A table without a column for the name would leave it listed for ever.
    if (passes < 1) {
      log_issue(run, s.search_object_name, "Table has fewer than two columns", *names.current, 0);
      drop_current_name(run, t.turn);
    }
  }
  for (int i = 0; i < passes; ++i) {
    show_pass(run, t.turn);
    *run.item_list = t.item_list_copy;
    if (!s.iterate_mode) name_output_object(run, t.object_name_copy);
    select_item_model_list(run);
    const bool succeeded = run_table_search_objects(t);
    if (by_names(run)) {
      if (!next_named_column(t)) return;
    } else if (s.iterate_mode && succeeded) {
      name_output_object(run, t.object_name_copy);
      t.last_save = save_item(run, kStoreReplace);
      if (run_must_stop(t.last_save)) return;
      ++passes;
      ++t.occurrence;
    }
  }
}

int search_table(TableSearch& t) {
  CaptureRun& run = t.run;
  SearchDef& s = run.search;
  status_line(run, kStatusDetail, "Initiating tabular data search");
  if (!find_table_start(run, t.turn.memory)) return table_not_found(run, t.turn);
  if (int collected = collect_table(t); collected != 1) return collected;
  t.item_list_copy = *run.item_list;
  t.object_name_copy = s.object_name;
  run_passes(t);
  t.layout.clear();
  t.label_positions.clear();
  run.table_lines.reset();
  run.table_line_count = 0;
  *run.item_list = t.item_list_copy;
  s.object_name = t.object_name_copy;
  status_line(run, kStatusDetail, "Saving tabular data");
  if (run_must_stop(t.last_save)) return t.last_save;
  if (by_names(run) || s.iterate_mode) return 1;
  const int saved = save_item(run, t.object.search_type == "scroll" ? kStoreAppend : kStoreReplace);
  return run_must_stop(saved) ? saved : 1;
}

}  // namespace

int run_table_search(CaptureRun& run, TableTurn* turn) {
  WaitCursorScope cursor(run.host.util);
  if (!run.item_list) run.item_list.emplace();
  try {
    if (turn != nullptr) {
      TableSearch t(run, *turn);
      return search_table(t);
    }
    // Alone, the search reads its flowsheet list itself.
    TableTurn alone;
    FlowsheetList names;
    alone.names = &names;
    if (by_names(run)) names.load(run, run.search.stream_mode ? kStreamList : kEquipmentList);
    TableSearch t(run, alone);
    const int status = search_table(t);
    names.store(run);
    return status;
  } catch (const std::bad_alloc&) {
    show_final_message(run, "Not enough memory");
    return kRunNoMemory;
  }
}

int create_table_lines(CaptureRun& run) {
  try {
    run.table_lines.emplace();
    run.table_lines->reserve(64);
    run.table_lines->push_back(run.cur_line);
    run.table_line_starts.clear();
    // The report stands just after the header line (its newline the byte
    // before): the header checks may have read lines above it since.
    if (run.host.trace != nullptr) run.table_line_starts.push_back(run.report_file.tell() - 1);
  } catch (const std::bad_alloc&) {
    run.table_lines.reset();
    log_af_error(run, "Cannot initialize table", "");
    return kRunNoMemory;
  }
  run.table_line_count = 1;
  return 1;
}

void remove_page_headers(CaptureRun& run, int top_skip_size) {
  TextVector& lines = *run.table_lines;
  // A line the collection read past the line limit is not part of the table.
  if (lines.size() > static_cast<size_t>(run.table_line_count))
    lines.resize(static_cast<size_t>(run.table_line_count));
  // The report offsets of a traced load's table lines go with their lines.
  std::vector<int64_t>& starts = run.table_line_starts;
  const bool starts_kept = starts.size() >= lines.size();
  if (starts_kept) starts.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || !is_page_break_line(run, lines[i][0])) continue;
    const size_t n = std::min(lines.size() - i, static_cast<size_t>(top_skip_size));
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                lines.begin() + static_cast<std::ptrdiff_t>(i + n));
    if (starts_kept)
      starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(i),
                   starts.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  run.table_line_count = static_cast<int>(lines.size());
}

}  // namespace kivra
