// Load traces: a record of what each search of a load did, made while the
// load runs, so that every loaded value can be followed back to the report
// line and the characters it came from.
//
// The engine reports events to a TraceSink through a plain pointer that is
// null when no trace is asked for: a load without trace pays one pointer test
// per event site and nothing else. Report lines are named by the byte offset
// of their first character (ReportFile::last_line_start of the piece read);
// the sink turns offsets into line numbers and columns. Nothing a load stores
// depends on whether a sink is present.
#ifndef KIVRA_HOST_TRACE_H_
#define KIVRA_HOST_TRACE_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace kivra {

// Lines that begin or end a block, or cut a scan short.
enum class TraceBound {
  kStart,  // a start line: "start pattern1", "start pattern2" or an instance start
  kSkip,   // a start line passed over because its skip pattern matched it
  kStop,   // a stop line: a stop pattern of the search or of the item ended a scan
  kRange,  // the "range pattern" line ended a scan
};

// What became of one search item in a pass.
enum class TraceItemOutcome {
  kFound,     // its search pattern matched a line
  kNotFound,  // its search pattern matched no line
  kNoStart,   // its "start pattern" was not found, so it was not looked for
  kRan,       // a table search object ran: found when it captured a value
};

// One capture that went into the variable store. `first` and `last` are the
// columns (from 0, last inclusive) of the captured characters in the line
// piece that begins at `line`, `text` those characters as the report holds
// them, `value` what the store received (trimmed, numbers normalised), and
// `code` 'c' (replace) or 'x' (append).
struct TraceCapture {
  std::string_view variable;
  int64_t line = 0;
  size_t first = 0, last = 0;
  std::string_view text;
  std::string_view value;
  char code = 'c';
};

// A piece a slot value was composed of: a variable (`variable` not empty) or
// a fixed text.
struct TracePiece {
  std::string_view variable;
  std::string_view text;
};

// One slot written on an output object.
struct TraceSlot {
  std::string_view object, slot;
  char code = 'c';
  std::string_view value;
  std::span<const TracePiece> pieces;
};

// A table's column layout, over its header line.
struct TraceColumns {
  int64_t header = 0;
  std::span<const std::string_view> labels;
  std::span<const int> starts, ends;  // columns from 0, end inclusive
};

// Receives the events of one load. All views are valid during the call only.
// Called on the load's thread.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // The report of the load is open at `report_path`.
  virtual void begin_load(std::string_view report_path) = 0;
  // A search of the search list begins (`object` is its search object).
  virtual void begin_search(std::string_view object, std::string_view flag) = 0;
  // A search pass begins.
  virtual void begin_pass() = 0;
  // A line that bounds the current block; `pattern` names the slot whose
  // pattern matched it.
  virtual void bound(TraceBound kind, std::string_view pattern, int64_t line) = 0;
  // A search item of the pass begins, and ends with `outcome`.
  virtual void begin_item(std::string_view name) = 0;
  virtual void end_item(TraceItemOutcome outcome) = 0;
  // A line the current item's patterns matched; `pattern` names the slot.
  virtual void matched(std::string_view pattern, int64_t line) = 0;
  // The report position (just after a line) the current pass has read to.
  virtual void read_to(int64_t position) = 0;
  virtual void captured(const TraceCapture& capture) = 0;
  // A variable was given the reset value; all variables were dropped.
  virtual void reset(std::string_view variable) = 0;
  virtual void variables_cleared() = 0;
  virtual void slot_written(const TraceSlot& slot) = 0;
  // Tables: the columns found over the header line.
  virtual void table_columns(const TraceColumns& columns) = 0;
  // The captures told from now on were made in the text of columns
  // first..last (from 0) of the table line that holds the offset `line`: a
  // cell when `cell`, else the whole line. A `line` below 0 ends this:
  // captures are again on the line read last.
  virtual void table_cell(int64_t line, size_t first, size_t last, bool cell) = 0;
  // The load is over.
  virtual void end_load() = 0;
};

}  // namespace kivra

#endif  // KIVRA_HOST_TRACE_H_
