// A TableEnv for tests: specification objects held in a map, output report
// entries recorded as lines, and the engine's own matcher, templates and
// in-memory variable store behind the rest.
#ifndef KIVRA_TESTS_SUPPORT_TABLE_ENV_H_
#define KIVRA_TESTS_SUPPORT_TABLE_ENV_H_

#include <map>
#include <string>
#include <vector>

#include "capture/variables.h"
#include "support/fakes.h"
#include "table/run_table_env.h"

namespace kivra::testing {

// Specification reads and log entries are answered from the public maps and lines, so a test can
// set and inspect them directly. Matching, captures and name templates are forwarded to one
// RunTableEnv, whose run also holds the variables that variable() and set_variable() reach.
class TestTableEnv : public TableEnv {
 public:
  using Object = std::map<std::string, std::string>;

  TestTableEnv() {
    t_.run.object_in_memory = true;
    // set_variable() dereferences this store, so it must exist before a test sets its first
    // variable.
    t_.run.memory.emplace();
    t_.run.search.search_object_name = "tables";
  }

  std::map<std::string, Object> spec;  // object -> slot -> text
  std::vector<std::string> log;        // "ERROR: a, b, c", "WARNING: ...", "AF_Error: ..."

  std::string variable(std::string_view name) {
    std::string v;
    read_variable(t_.run, name, v);
    return v;
  }
  void set_variable(std::string_view name, std::string_view value) {
    t_.run.memory->set(name, value);
  }

  // A missing object or slot reads as empty text, the same as a slot set to "". Using find rather
  // than operator[] keeps lookups from adding entries to spec.
  std::string read_spec_slot(std::string_view object, std::string_view slot) override {
    auto o = spec.find(std::string(object));
    if (o == spec.end()) return {};
    auto s = o->second.find(std::string(slot));
    return s == o->second.end() ? std::string() : s->second;
  }
  std::string_view search_object_name() const override { return "tables"; }
  void log_issue(std::string_view context, std::string_view message, std::string_view detail,
                 bool error) override {
    log.push_back((error ? "ERROR: " : "WARNING: ") + std::string(context) + ", " +
                  std::string(message) + ", " + std::string(detail));
  }
  void log_af_error(std::string_view message, std::string_view detail) override {
    // No separator is added here: "a" and "b" give "AF_Error: ab".
    log.push_back("AF_Error: " + std::string(message) + std::string(detail));
  }
  void expand_name_template(std::string& text) override { run_env_.expand_name_template(text); }
  // Captures left by a match wait for a later store_captures(), so both calls must reach the same
  // run_env_.
  int match(std::string_view pattern, std::string_view line) override {
    return run_env_.match(pattern, line);
  }
  void store_captures(char type) override { run_env_.store_captures(type); }
  void clear_captures() override { run_env_.clear_captures(); }
  void reset_variables(std::string_view pattern) override { run_env_.reset_variables(pattern); }

 private:
  TestRun t_;
  // Bound to t_.run, so it must stay declared after t_.
  RunTableEnv run_env_{t_.run};
};

}  // namespace kivra::testing

#endif  // KIVRA_TESTS_SUPPORT_TABLE_ENV_H_
