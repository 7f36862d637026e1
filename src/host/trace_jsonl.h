// The trace of a load as JSON lines: one record per line, each an object
// with a "kind" (see docs/trace.md). The writer numbers the searches, passes,
// items and captures, turns report offsets into line numbers and columns,
// follows which captures each variable holds, and so names for every slot
// written the captures it was composed of.
#ifndef KIVRA_HOST_TRACE_JSONL_H_
#define KIVRA_HOST_TRACE_JSONL_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/trace.h"

namespace kivra {

// The start offsets of the lines of a text file, to turn a byte offset into
// a line number and a column. Lines end at a newline; a carriage return
// before it belongs to no line.
class LineNumbers {
 public:
  // Reads the file; false when it cannot be read (the index is then empty).
  bool build(const std::string& path);
  // The same over a text held in memory.
  void build_from_text(std::string_view text);
  size_t line_count() const { return starts_.size(); }
  // The line (from 1) that holds `offset`, and the offset's column (from 0)
  // in it. Offsets past the end fall on the last line. Lookups that move
  // forward by a few lines are cheap.
  size_t line_of(int64_t offset, size_t* column) const;
  // The offset of the first byte of `line` (from 1); the end of the text
  // for the line after the last.
  int64_t start_of(size_t line) const {
    return line >= 1 && line <= starts_.size() ? starts_[line - 1] : end_;
  }

 private:
  void add_lines(const char* data, size_t size, int64_t base);
  std::vector<int64_t> starts_;
  int64_t end_ = 0;
  mutable size_t hint_ = 0;
};

// Writes the JSON-lines trace into a file: into a temporary file next to it,
// which close() renames over it, so that an existing trace stays as it was
// until the new one is whole. Errors while writing are kept and reported by
// close(); a writer destroyed without close() leaves the old file alone.
class JsonlTraceWriter : public TraceSink {
 public:
  JsonlTraceWriter() = default;
  ~JsonlTraceWriter() override;
  JsonlTraceWriter(const JsonlTraceWriter&) = delete;
  JsonlTraceWriter& operator=(const JsonlTraceWriter&) = delete;

  // Opens `path` for writing; false when it cannot be created.
  bool open(const std::string& path);
  // Writes what is left and puts the file in place; false when a write
  // failed (the file at the path is then as it was).
  bool close();

  void begin_load(std::string_view report_path) override;
  void begin_search(std::string_view object, std::string_view flag) override;
  void begin_pass() override;
  void bound(TraceBound kind, std::string_view pattern, int64_t line) override;
  void begin_item(std::string_view name) override;
  void end_item(TraceItemOutcome outcome) override;
  void matched(std::string_view pattern, int64_t line) override;
  void read_to(int64_t position) override;
  void captured(const TraceCapture& capture) override;
  void reset(std::string_view variable) override;
  void variables_cleared() override;
  void slot_written(const TraceSlot& slot) override;
  void table_columns(const TraceColumns& columns) override;
  void table_cell(int64_t line, size_t first, size_t last, bool cell) override;
  void end_load() override;

 private:
  void begin_record(std::string_view kind);
  void end_record();
  void field(std::string_view name, std::string_view text);
  void field(std::string_view name, int64_t number);
  void key(std::string_view name);
  void string(std::string_view text);
  void number(int64_t n);
  void end_pass();
  size_t line_of(int64_t offset, size_t* column = nullptr) const;
  // The number of the item running now; 0 between items.
  int64_t current_item() const { return item_name_.empty() ? 0 : item_; }
  void flush();

  void discard();

  std::FILE* file_ = nullptr;
  std::string path_, temporary_;
  bool failed_ = false;
  std::string out_;
  bool first_field_ = true;
  LineNumbers lines_;

  int search_ = 0, pass_ = 0, item_ = 0;
  std::string item_name_;
  size_t item_first_line_ = 0;
  size_t item_first_capture_ = 0;  // the line of the item's first capture
  // The current pass's block: its first line (0 before a start line) and
  // the furthest line read.
  size_t block_first_ = 0, block_last_ = 0;
  int64_t captures_ = 0, slots_ = 0;
  // The captures each variable holds now, by capture number.
  std::unordered_map<std::string, std::vector<int64_t>> held_;
  // The columns of the current table (from 0, inclusive), and the text of a
  // table line the next captures come from: its line (-1: none), columns,
  // whether it is a cell and whether its record is written.
  std::vector<std::pair<int, int>> columns_;
  int64_t cell_line_ = -1;
  size_t cell_first_ = 0, cell_last_ = 0;
  bool cell_ = false, cell_told_ = false;
  void write_cell();
};

}  // namespace kivra

#endif  // KIVRA_HOST_TRACE_JSONL_H_
