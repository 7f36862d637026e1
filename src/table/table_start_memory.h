// The table start lines an iteration's scans have read, kept so that its
// turns share them, and an index that finds the first of them holding a
// stream name without testing them all.
#ifndef KIVRA_TABLE_TABLE_START_MEMORY_H_
#define KIVRA_TABLE_TABLE_START_MEMORY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kivra {

// What the table start scans of an iteration have read, from the position
// every turn starts at: the lines the table start pattern matched (before the
// stream filter), in report order, and how the scan from there ends. A turn
// whose scan would depend on nothing but these (same start, same expanded
// patterns and bounds, no line limit, no "pre table start") is answered from
// them and reads only the lines no earlier turn has read.
//
// An iteration may remember every header line of a large report: the texts
// are kept in blocks without a string each, and the index holds a 12-byte
// slot per distinct word tail and 8 bytes per further line of a tail.
class TableStartMemory {
 public:
  struct Line {
    std::string_view text;  // valid as long as the memory, up to its prepare
    int64_t end = 0;        // report position just after the line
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
  int find(int after, bool use_filter, std::string_view filter) const;
  // Remembers a line the table start pattern matched; returns its index.
  int add(std::string_view text, int64_t end);
  const Line& line(int i) const { return lines_[static_cast<size_t>(i)]; }
  int size() const { return static_cast<int>(lines_.size()); }

  // Where the memory stops: the position after the last line read and, once
  // the scan has met its end, the scan's result and last line.
  int64_t scanned_to = 0;
  bool complete = false;
  int end_result = -1;
  std::string end_line;

  // Every tail of at most kTailLimit characters of a word that a blank
  // follows is indexed: a filter without blanks is held only by the lines
  // that have it as such a tail.
  static constexpr size_t kTailLimit = 64;

 private:
  // A copy of `text` that stays where it is while lines are added.
  std::string_view keep(std::string_view text);

  // The lines of a tail's key, in ascending order: one line is held in the
  // chain itself; from the second on, a list of postings.
  struct Chain {
    uint32_t key = 0;
    int32_t first = -1;  // the one line, or the first posting; -1: an empty slot
    int32_t last = -1;   // the last posting; -1 while the chain holds one line
  };
  struct Posting {
    int32_t line;
    int32_t next;  // -1 at the chain's end
  };
  // The slot of `key` in chains_ (open addressing, a power of two long), or
  // the empty slot where it would go.
  size_t slot_of(uint32_t key) const;
  // Makes the table long enough for `more` further chains.
  void reserve_chains(size_t more);
  void post(uint32_t key, int line);
  // The first line of the chain after `after` that holds `filter`, or -1.
  int first_in_chain(const Chain& c, int after, std::string_view filter) const;
  Posting& posting(int32_t p);
  const Posting& posting(int32_t p) const;
  int32_t new_posting(int line);

  int64_t from_;
  std::string key_;
  std::vector<Line> lines_;
  std::vector<std::unique_ptr<char[]>> blocks_;  // the lines' texts
  size_t block_size_ = 0, block_used_ = 0;       // of the last block
  std::vector<Chain> chains_;
  size_t chain_count_ = 0;
  // Postings in chunks of kChunk, so that growing never copies them.
  static constexpr int kChunkBits = 12;
  std::vector<std::unique_ptr<Posting[]>> postings_;
  int32_t posting_count_ = 0;
  std::vector<uint32_t> tail_keys_;  // those of the line being added
};

}  // namespace kivra

#endif  // KIVRA_TABLE_TABLE_START_MEMORY_H_
