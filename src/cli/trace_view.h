// Reading a load trace (the JSON lines of host/trace_jsonl.h) back into what
// its page and `kivra why` show: the blocks of each search with their
// bounds, matched lines and captures, and the slots of the output objects
// with the captures they were composed of.
#ifndef KIVRA_CLI_TRACE_VIEW_H_
#define KIVRA_CLI_TRACE_VIEW_H_

#include <cstdint>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/trace_jsonl.h"

namespace kivra {

// Lines and columns are counted from 1, columns inclusive, as in the trace.
struct ViewCapture {
  int64_t id = 0;
  int search = 0, pass = 0, item = 0;
  std::string variable;
  size_t line = 0, first = 0, last = 0;
  std::string text, value;
  char code = 'c';
};
struct ViewBound {
  std::string bound, pattern;
  size_t line = 0;
};
struct ViewItem {
  int item = 0;
  std::string name, outcome;
  size_t line = 0;  // 0: none
};
struct ViewCell {
  int item = 0;
  size_t line = 0;
  int column = 0;
  size_t first = 0, last = 0;
};
struct ViewColumn {
  std::string label;
  size_t first = 0, last = 0;
};
struct ViewColumns {
  size_t line = 0;
  std::vector<ViewColumn> columns;
};
struct ViewPiece {
  std::string variable, text;
  std::vector<int64_t> captures;
};
struct ViewSlot {
  int search = 0, pass = 0;
  std::string object, slot;
  char code = 'c';
  std::string value;
  std::vector<ViewPiece> pieces;
  std::vector<int64_t> captures;
};
struct ViewPass {
  int pass = 0;
  size_t first = 0, last = 0;  // the block's lines; 0 when no block was found
  std::vector<ViewBound> bounds;
  std::vector<ViewItem> items;
  std::map<size_t, int> matched;  // lines an item matched, with the item
  std::vector<ViewCapture> captures;
  std::vector<ViewCell> cells;
  std::vector<ViewColumns> tables;
};
struct ViewSearch {
  int search = 0;
  std::string object, flag;
  std::vector<ViewPass> passes;  // the passes kept (see TraceLimits)
  size_t passes_dropped = 0;     // blocks over the limits, counted only
};
struct ViewObject {
  std::string name;
  std::vector<ViewSlot> slots;  // in the order written
};

// How much of a trace a view keeps, so that the page of a large load stays
// small enough for a browser. Blocks past the limits are counted, not kept.
struct TraceLimits {
  size_t max_lines = 10000;      // block lines over all kept blocks
  size_t max_block_lines = 400;  // lines shown of one block
  size_t max_objects = 2000;
};

struct TraceView {
  std::string report;
  size_t report_lines = 0;
  std::vector<ViewSearch> searches;
  std::vector<ViewObject> objects;  // in the order first written
  size_t objects_dropped = 0;
  size_t lines_kept = 0;
  std::set<int64_t> kept_captures;  // ids of the captures of kept blocks
  std::unordered_map<int64_t, ViewCapture> capture_by_id;
  bool ended = false;  // the trace has its "end" record
};

// Reads the trace; false with `error` naming the line when a record cannot
// be read.
bool read_trace_view(std::istream& in, const TraceLimits& limits, TraceView& view,
                     std::string& error);

// The lines of the traced report, read whole.
class ReportLines {
 public:
  bool load(const std::string& path);
  bool loaded() const { return loaded_; }
  // The text of `line` (from 1) without its line end; empty past the end.
  std::string_view text(size_t line) const;

 private:
  std::string data_;
  LineNumbers index_;
  bool loaded_ = false;
};

// Texts of the trace come as UTF-8 from the JSON reader; the report's texts
// are 8-bit. Turns code points up to U+00FF back into their bytes.
std::string to_8bit(const std::string& utf8);

}  // namespace kivra

#endif  // KIVRA_CLI_TRACE_VIEW_H_
