// The variable store: captured values by name, kept in the in-memory lists
// when the run's variables live in memory, else as slots of the variable
// object of the specification file.
#include "capture/variables.h"

#include <string>
#include <vector>

#include "host/text_list.h"
#include "pattern/numbers.h"

namespace kivra {
namespace {

// True when the null list holds the value, bare or between double quotes.
bool is_null_value(std::string_view null_list, std::string_view value, std::string& quoted) {
  if (null_list.empty()) return false;
  if (text_list_has(null_list, value)) return true;
  quoted.clear();
  quoted.push_back('"');
  quoted.append(value);
  quoted.push_back('"');
  return text_list_has(null_list, quoted);
}

// Writes into the run's variable store.
class StoreSink : public VariableSink {
 public:
  StoreSink(LoadRun& run, std::string_view object) : run_(run), object_(object) {}
  void put(std::string_view name, std::string_view value, char type, double number) override {
    if (run_.object_in_memory) {
      store_memory_variable(run_, name, value, type);
    } else {
      run_.host.files->write_slot(run_.spec_path, object_, name, type, value, number);
    }
  }

 private:
  LoadRun& run_;
  std::string_view object_;
};

}  // namespace

void store_captured_variables(LoadRun& run, std::string_view object, char type) {
  StoreSink sink(run, object);
  store_captured_variables(run, sink, type);
}

void store_captured_variables(LoadRun& run, VariableSink& sink, char type) {
  const char code = type == 'x' ? 'x' : 'c';
  double number = 0;
  std::string& scratch = run.capture_scratch;
  std::string_view name, value;
  while (run.captures.take_view(name, value)) {
    // An optional capture that found nothing leaves the variable as it was.
    if (value.empty()) continue;
    value = trim_view(value);
    if (is_null_value(run.global_null_variables, value, scratch)) continue;
    if (is_null_value(run.search.null_variable, value, scratch)) continue;
    if (!run.is_pipit_report) {
      scratch.assign(value);
      if (is_number_text(scratch, number) == kIsNumber) {
        run.numbers.remember(scratch, number);
        value = scratch;
      }
    }
    sink.put(name, value, code, number);
  }
}

void store_memory_variable(LoadRun& run, std::string_view name, std::string_view value,
                           char type) {
  // Absent lists (none made yet, or already released) receive nothing.
  if (!run.memory) return;
  if (type == 'x') {
    std::string* old = run.memory->get_mutable(name);
    if (old != nullptr && !old->empty()) {
      if (old->size() + value.size() > kMemoryValueLimit) {
        if (run.host.util != nullptr) run.host.util->message("Not stored - Too much data");
        return;
      }
      old->push_back('\n');
      old->append(value);
      return;
    }
  }
  run.memory->set(name, value);
}

namespace {

// The capture names of `pattern` in order: a capture element starts a line
// with '#'; its name runs to the '[' (or the line's end), trimmed.
void capture_names_of(std::string_view pattern, std::vector<std::string>& names) {
  names.clear();
  const size_t n = pattern.size();
  for (size_t i = 0; i < n;) {
    if (pattern[i] != '#') {
      while (i < n && pattern[i] != '\n') ++i;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n && pattern[end] != '[' && pattern[end] != '\n') ++end;
    names.emplace_back(trim_view(pattern.substr(i, end - i)));
    while (end < n && pattern[end] != '\n') ++end;
    i = end + 1;
  }
}

const LoadRun::ResetNames& reset_names_of(LoadRun& run) {
  const std::string& pattern = run.cur_pattern;
  // The patterns come back in the same order: the search starts after the
  // last one found.
  const size_t n = run.reset_names.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (run.last_reset_names + 1 + k) % n;
    if (run.reset_names[i].pattern == pattern) {
      run.last_reset_names = i;
      return run.reset_names[i];
    }
  }
  run.last_reset_names = run.next_reset_names;
  LoadRun::ResetNames& r = run.reset_names[run.next_reset_names];
  run.next_reset_names = (run.next_reset_names + 1) % n;
  r.pattern.assign(pattern);
  capture_names_of(pattern, r.names);
  r.hashes.clear();
  for (const std::string& name : r.names) r.hashes.push_back(NameValueList::hash_of(name));
  return r;
}

}  // namespace

void reset_pattern_variables(LoadRun& run) {
  const LoadRun::ResetNames& r = reset_names_of(run);
  if (run.object_in_memory) {
    // Absent lists (none made yet, or already released) receive nothing.
    if (!run.memory) return;
    for (size_t i = 0; i < r.names.size(); ++i) run.memory->set(r.names[i], r.hashes[i], " ");
    return;
  }
  StoreSink store(run, run.variable_object);
  for (const std::string& name : r.names) store.put(name, " ", 'c', 0);
}

int read_variable(LoadRun& run, std::string_view name, std::string& out) {
  out.clear();
  if (run.object_in_memory) {
    // The whole value, also an appended list longer than one line of text.
    if (run.memory) {
      if (const std::string* v = run.memory->get(name)) out = *v;
    }
    return 0;
  }
  double number = 0;
  return run.host.files->read_slot(run.spec_path, run.variable_object, name, out, number);
}

int clear_listed_variables(LoadRun& run, const TextVector* names) {
  if (!run.memory || names == nullptr) return 0;
  for (const std::string& name : *names) run.memory->erase(name);
  return 1;
}

void read_captured_value(LoadRun& run, std::string_view name, std::string& out) {
  std::string n, v;
  while (run.captures.take(n, v)) {
    if (n == name) {
      trim_text(v);
      out = v;
      return;
    }
  }
}

}  // namespace kivra
