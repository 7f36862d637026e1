// The variable store: captured values by name, kept in the in-memory lists
// when the run's variables live in memory, else as slots of the variable
// object of the specification file.
#include "capture/variables.h"

#include <cassert>
#include <string>
#include <vector>

#include "host/text_list.h"
#include "pattern/numbers.h"

namespace kivra {
namespace {

// True when the null list holds the value, bare or between double quotes:
// text_list_has of either, in one pass over the list and without a copy.
bool null_list_has(std::string_view null_list, std::string_view value) {
  null_list = null_list.substr(0, kTextListLimit);
  const size_t n = value.size();
  if (n > null_list.size()) return false;  // longer than any item
  // Either form of a match holds the value's first character.
  if (n > 0 && null_list.find(value.front()) == std::string_view::npos) return false;
  for (size_t start = 0; start < null_list.size();) {
    size_t nl = null_list.find('\n', start);
    if (nl == std::string_view::npos) nl = null_list.size();
    const std::string_view item = null_list.substr(start, nl - start);
    if (same_text(item, value)) return true;
    if (item.size() == n + 2 && item.front() == '"' && item.back() == '"' &&
        same_text(item.substr(1, n), value))
      return true;
    start = nl + 1;
  }
  return false;
}

// Inline: most searches have no null values, and most values are longer
// than the null values of the others.
[[gnu::always_inline]] inline bool is_null_value(std::string_view null_list,
                                                 std::string_view value) {
  return value.size() <= null_list.size() && !null_list.empty() && null_list_has(null_list, value);
}

// True when trim_view would cut something off the (non-empty) text.
bool has_trim_end(std::string_view text) {
  assert(!text.empty());
  return is_trim_char(text.front()) || is_trim_char(text.back());
}

bool has_byte_above_127(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 127) return true;
  }
  return false;
}

// The filtering and normalising of store_captured_variables; each pair kept
// goes to put(name, hash, value, type code, number, span).
template <class Put>
void store_captures(CaptureRun& run, char type, Put&& put) {
  const char code = type == kStoreAppend ? kStoreAppend : kStoreReplace;
  double number = 0;
  NumberRewrite& scratch = run.capture_scratch;
  std::string_view name, value;
  uint32_t hash = 0;
  size_t at = 0;
  while (run.captures.take_view(name, value, hash, at)) {
    // An optional capture that found nothing leaves the variable as it was.
    if (value.empty()) continue;
    CaptureSpan span{value, at};
    // Captures rarely have blanks at either end: the call only for those.
    if (has_trim_end(value)) {
      value = trim_view(value);
      span = CaptureSpan{value, at + static_cast<size_t>(value.data() - span.text.data())};
    }
    if (is_null_value(run.global_null_variables, value)) continue;
    if (is_null_value(run.search.null_variable, value)) continue;
    if (!run.is_pipit_report) {
      // Most captures are decided as they are; the others are rewritten in
      // a copy, which a number then stores.
      // An appended value makes a list, which the memo never answers for.
      if (number_text_rewritten(value, scratch, number) == kIsNumber) {
        if (code == kStoreReplace) run.numbers.remember(hash, value, true, number);
      } else if (code == kStoreReplace && !has_byte_above_127(value)) {
        // is_number_text sets the value of such a text too (that of the
        // part it converts), so the slot that takes it needs no test again.
        run.numbers.remember(hash, value, false, number);
      }
    }
    put(name, hash, value, code, number, span);
  }
}

// Tells the trace of the load what went into the store from the line read
// last.
void trace_capture(CaptureRun& run, std::string_view name, std::string_view value, char code,
                   const CaptureSpan& span) {
  const size_t last = span.first + (span.text.empty() ? 0 : span.text.size() - 1);
  run.host.trace->captured(TraceCapture{name, run.report_file.last_line_start(), span.first, last,
                                        span.text, value, code});
}

// Writes into the run's variable store.
void store_variable(CaptureRun& run, std::string_view object, std::string_view name, uint32_t hash,
                    std::string_view value, char type, double number) {
  if (run.object_in_memory) {
    store_memory_variable(run, name, hash, value, type);
  } else {
    run.host.files->write_slot(run.spec_path, object, name, type, value, number);
  }
}

}  // namespace

void store_captured_variables(CaptureRun& run, std::string_view object, char type) {
  if (run.host.trace != nullptr) {
    store_captures(run, type,
                   [&](std::string_view name, uint32_t hash, std::string_view value, char code,
                       double number, const CaptureSpan& span) {
                     store_variable(run, object, name, hash, value, code, number);
                     trace_capture(run, name, value, code, span);
                   });
    return;
  }
  // Without a trace the store is decided once for all the pairs.
  if (run.object_in_memory) {
    store_captures(
        run, type,
        [&](std::string_view name, uint32_t hash, std::string_view value, char code, double,
            const CaptureSpan&) { store_memory_variable(run, name, hash, value, code); });
    return;
  }
  store_captures(
      run, type,
      [&](std::string_view name, uint32_t hash, std::string_view value, char code, double number,
          const CaptureSpan&) { store_variable(run, object, name, hash, value, code, number); });
}

void store_captured_variables(CaptureRun& run, VariableSink& sink, char type) {
  store_captures(
      run, type,
      [&](std::string_view name, uint32_t, std::string_view value, char code, double number,
          const CaptureSpan& span) { sink.put(name, value, code, number, span); });
}

void store_memory_variable(CaptureRun& run, std::string_view name, std::string_view value,
                           char type) {
  store_memory_variable(run, name, NameValueList::hash_of(name), value, type);
}

void store_memory_variable(CaptureRun& run, std::string_view name, uint32_t hash,
                           std::string_view value, char type) {
  // Absent lists (none made yet, or already released) receive nothing.
  if (!run.memory) return;
  if (type == kStoreAppend) {
    std::string* old = run.memory->get_mutable(name, hash);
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
  run.memory->set(name, hash, value);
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

const ResetNames& reset_names_of(CaptureRun& run) {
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
  ResetNames& r = run.reset_names[run.next_reset_names];
  run.next_reset_names = (run.next_reset_names + 1) % n;
  make_reset_names(pattern, r);
  return r;
}

}  // namespace

void make_reset_names(std::string_view pattern, ResetNames& r) {
  r.pattern.assign(pattern);
  capture_names_of(pattern, r.names);
  r.hashes.clear();
  for (const std::string& name : r.names) r.hashes.push_back(NameValueList::hash_of(name));
}

void reset_pattern_variables(CaptureRun& run) { reset_variables(run, reset_names_of(run)); }

void reset_variables(CaptureRun& run, const ResetNames& r) {
  if (run.host.trace != nullptr) {
    for (const std::string& name : r.names) run.host.trace->reset(name);
  }
  if (run.object_in_memory) {
    // Absent lists (none made yet, or already released) receive nothing.
    if (!run.memory) return;
    for (size_t i = 0; i < r.names.size(); ++i) run.memory->set(r.names[i], r.hashes[i], " ");
    return;
  }
  for (size_t i = 0; i < r.names.size(); ++i)
    store_variable(run, run.variable_object, r.names[i], r.hashes[i], " ", kStoreReplace, 0);
}

int read_variable(CaptureRun& run, std::string_view name, std::string& out) {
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

int clear_listed_variables(CaptureRun& run, const TextVector* names) {
  if (!run.memory || names == nullptr) return 0;
  for (const std::string& name : *names) {
    run.memory->erase(name);
    if (run.host.trace != nullptr) run.host.trace->reset(name);
  }
  return 1;
}

void read_captured_value(CaptureRun& run, std::string_view name, std::string& out) {
  std::string n, v;
  while (run.captures.take(n, v)) {
    if (n == name) {
      trim_text(v);
      out = v;
      return;
    }
  }
}

namespace {

void store_found(void* context, CaptureList& captures, char code) {
  CaptureRun& run = *static_cast<CaptureRun*>(context);
  assert(&captures == &run.captures);
  (void)captures;
  store_captured_variables(run, run.variable_object, code);
}

// The value of the variable `name` ('#' first): from the in-memory store when
// the run keeps variables in memory (absent lists or names give the empty
// text), else from the slot of that name of `object` in the specification file,
// read into `value`. The view is valid until the store or `value` changes.
std::string_view read_variable_value(void* context, std::string_view object, std::string_view name,
                                     std::string& value) {
  CaptureRun& run = *static_cast<CaptureRun*>(context);
  if (run.object_in_memory) {
    if (!run.memory) return {};
    if (const std::string* v = run.memory->get(name)) return *v;
    return {};
  }
  value.clear();
  if (run.host.files == nullptr) return {};
  double number = 0;
  if (run.host.files->read_slot(run.spec_path, object, name, value, number) != kSlotRead)
    value.clear();
  return value;
}

}  // namespace

CaptureSink variable_sink(CaptureRun& run) { return CaptureSink{&store_found, &run}; }

VariableReader variable_reader(CaptureRun& run) {
  return VariableReader{&read_variable_value, &run};
}

void expand_pattern_template(CaptureRun& run, std::string_view object, std::string& text,
                             int mode) {
  expand_pattern_template(variable_reader(run), object, text, mode);
}

void substitute_pattern_variables(CaptureRun& run) {
  substitute_pattern_variables(variable_reader(run), run.variable_object, run.cur_pattern);
}

}  // namespace kivra
