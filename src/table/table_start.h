// The search for a table's header line ("table start") from the report's
// position, with the search's table search mode, "pre table start", the
// avoided headers and the embeded-only header.
#ifndef KIVRA_TABLE_TABLE_START_H_
#define KIVRA_TABLE_TABLE_START_H_

#include <cstdint>
#include <string>
#include <vector>

#include "capture/variable_store.h"

namespace kivra {

// What the table start scans of an iteration have read, from the position
// every turn starts at: the lines the table start pattern matched (before the
// stream filter), in report order, and how the scan from there ends. A turn
// whose scan would depend on nothing but these (same start, same expanded
// patterns and bounds, no line limit, no "pre table start") is answered from
// them and reads only the lines no earlier turn has read.
class TableStartMemory {
 public:
  struct Line {
    std::string text;
    int64_t end = 0;  // report position just after the line
  };
  // The scans start at `from`, wherever the report stands when a turn begins.
  explicit TableStartMemory(int64_t from) : from_(from) {}
  int64_t from() const { return from_; }
  // Forgets everything unless `key` (what the scans depend on) is the one
  // remembered.
  void prepare(const std::string& key);
  // The first remembered line after index `after` (-1: from the first) that
  // holds `filter` as the scanner's stream filter asks (any line when
  // `use_filter` is false); -1 when none.
  int find(int after, bool use_filter, const std::string& filter) const;
  // Remembers a line the table start pattern matched; returns its index.
  int add(std::string_view text, int64_t end);
  const Line& line(int i) const { return lines_[static_cast<size_t>(i)]; }

  // Where the memory stops: the position after the last line read and, once
  // the scan has met its end, the scan's result and last line.
  int64_t scanned_to = 0;
  bool complete = false;
  int end_result = -1;
  std::string end_line;

 private:
  int64_t from_;
  std::string key_;
  std::vector<Line> lines_;
  // Every tail of at most kTailLimit characters of a word that a blank
  // follows, by a hash of its text, to the lines that have it: a filter
  // without blanks is held only by the lines that have it as such a tail.
  // The lines of a hash form a chain of postings in ascending order; tails
  // that share a hash share a chain, so find checks every line it takes.
  struct Posting {
    int line;
    int next;  // -1 at the chain's end
  };
  struct Chain {
    uint64_t hash = 0;
    int first = -1;  // -1: an empty slot of the table
    int last = -1;
  };
  static constexpr size_t kTailLimit = 64;
  // The chain of `hash` in chains_ (open addressing, a power of two long):
  // its slot, or the empty slot where it would go.
  size_t slot_of(uint64_t hash) const;
  size_t home_of(uint64_t hash) const;  // where the search for it starts
  void post(uint64_t hash, int line);
  // Makes the table at least twice as long as the chains it holds and the
  // tails of the line being added.
  void grow();
  std::vector<Chain> chains_;
  size_t chain_count_ = 0;
  std::vector<Posting> postings_;
  std::vector<uint64_t> tail_hashes_;  // those of the line being added
};

// Whether find_table_start answers the current search's scans from `memory`
// (which may be null): the scans then start at memory->from() and the report
// may stand anywhere before.
bool uses_table_start_memory(const CaptureRun& run, const TableStartMemory* memory);

// Finds the table's header line from the report's position (from
// memory->from() when the memory is used). True when it is found:
// run.cur_line holds it, the report stands just after it, its captures are
// stored and run.search.embedded_header_found says whether the embeded-only
// header came before it. `memory` may be null.
bool find_table_start(CaptureRun& run, TableStartMemory* memory);

// Tests every line from the report's second line up to the current position
// against `pattern`, storing the captures of each matching line with
// replacement; returns 1 when the last matching line lies at most
// `line_count` lines before the position (1: the line just before it), else
// 0. The report is left at the position, `pattern` in run.cur_pattern and
// the line just before the position in run.cur_line.
int scan_header_near(CaptureRun& run, std::string_view pattern, int line_count);

}  // namespace kivra

#endif  // KIVRA_TABLE_TABLE_START_H_
