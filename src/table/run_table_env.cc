/*
 * Serves the table searches from one load run, handing their requests to the run's own files,
 * pattern cache and variable store. A match turns its pattern into a parsed handle and leaves its
 * captures in the run, where store_captures() or clear_captures() works on them afterwards. When
 * the host has a trace, both match methods first report where in the table their text lies.
 */
#include "table/run_table_env.h"

#include "capture/variables.h"
#include "pattern/matcher.h"

namespace kivra {

std::string RunTableEnv::read_spec_slot(std::string_view object, std::string_view slot) {
  std::string text;
  double number = 0;
  run_.host.files->read_slot(run_.spec_path, object, slot, text, number);
  return text;
}

TableObjectCache* RunTableEnv::object_cache() {
  if (run_.object_in_memory) return &run_.definitions.table_objects;
  run_.definitions.table_objects.clear();
  return nullptr;
}

std::string_view RunTableEnv::search_object_name() const { return run_.search.search_object_name; }

void RunTableEnv::log_issue(std::string_view context, std::string_view message,
                            std::string_view detail, bool error) {
  kivra::log_issue(run_, context, message, detail, error ? 1 : 0);
}

void RunTableEnv::expand_name_template(std::string& text) {
  expand_pattern_template(run_, run_.variable_object, text, kTemplateNameMode);
}

RunTableEnv::~RunTableEnv() {
  if (run_.host.trace != nullptr) run_.host.trace->table_cell(-1, 0, 0, false);
}

// Finds the line by address, not by content, so a copy of a cell's text is reported as -1, no
// table line. Callers check that the trace exists.
void RunTableEnv::trace_text(std::string_view text) {
  const size_t n = run_.table_lines ? run_.table_lines->size() : 0;
  for (size_t i = 0; i < n && i < run_.table_line_starts.size(); ++i) {
    const std::string& line = (*run_.table_lines)[i];
    if (text.data() < line.data() || text.data() > line.data() + line.size()) continue;
    const auto first = static_cast<size_t>(text.data() - line.data());
    // The last column is inclusive: 5 characters from column 10 give 10 to 14. An empty text gives
    // its first column twice.
    const size_t last = first + (text.empty() ? 0 : text.size() - 1);
    run_.host.trace->table_cell(run_.table_line_starts[i], first, last, text.size() < line.size());
    return;
  }
  run_.host.trace->table_cell(-1, 0, 0, false);
}

const PatternHandle& RunTableEnv::handle_of(std::string_view pattern) {
  constexpr size_t kKnownLimit = 64;
  const size_t n = known_.size();
  for (size_t k = 0; k < n; ++k) {
    // Wraps round: with 5 known patterns and next_known_ 3, the order tried is 3, 4, 0, 1, 2.
    const size_t i = (next_known_ + k) % n;
    if (known_[i].text != pattern) continue;
    next_known_ = i + 1;
    return known_[i].handle;
  }
  // Past the limit the patterns are taken in turn from the run's cache again.
  const size_t at = n < kKnownLimit ? n : next_known_ % n;
  // Growing the vector may move its entries, so a returned handle reference holds only until the
  // next call.
  if (at == n) known_.emplace_back();
  known_[at] = {std::string(pattern), run_.patterns.find(pattern)};
  next_known_ = at + 1;
  return known_[at].handle;
}

int RunTableEnv::match(std::string_view pattern, std::string_view line) {
  // Traced before the copy, since line_ has an address outside the table.
  if (run_.host.trace != nullptr) trace_text(line);
  line_.assign(line);
  return kivra::match(handle_of(pattern), line_, run_.captures, run_.line_pos);
}

int RunTableEnv::match_line(std::string_view pattern, const std::string& line) {
  if (run_.host.trace != nullptr) trace_text(line);
  return kivra::match(handle_of(pattern), line, run_.captures, run_.line_pos);
}

void RunTableEnv::store_captures(char type) {
  store_captured_variables(run_, run_.variable_object, type);
}

void RunTableEnv::clear_captures() { run_.captures.clear(); }

void RunTableEnv::reset_variables(std::string_view pattern) {
  // Set ahead of the early return, so cur_pattern changes even for a pattern without '#'.
  run_.cur_pattern.assign(pattern);
  // Only a line that starts with '#' captures: a pattern without one has no
  // variables to reset, and looking its names up would push those of the
  // table's cell patterns out of the run's few remembered ones.
  if (pattern.find('#') == std::string_view::npos) return;
  reset_pattern_variables(run_);
}

void RunTableEnv::log_af_error(std::string_view message, std::string_view detail) {
  kivra::log_af_error(run_, message, detail);
}

}  // namespace kivra
