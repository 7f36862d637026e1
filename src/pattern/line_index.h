// An index of a report's lines by their first characters after the leading
// blanks. A pattern that begins with MS and a literal can only match a line
// whose first characters after the blanks are that literal, so a scan whose
// every pattern begins so can go from one such line to the next without
// reading the lines between.
#ifndef KIVRA_PATTERN_LINE_INDEX_H_
#define KIVRA_PATTERN_LINE_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivra {

class LineIndex {
 public:
  // Characters of a literal that select its lines; shorter literals select
  // nothing (next() then leaves every line to be read).
  static constexpr size_t kKeyBytes = 4;
  // Lines of this many bytes or more may be read in several pieces, each of
  // which is tested on its own: they are candidates for every literal.
  static constexpr size_t kLongLine = 1000;

  // Reads the report at `path` once and indexes its lines. False, and the
  // index stays unusable, when the file cannot be read, is 4 GiB or larger,
  // or holds a carriage return that is not part of a CR LF line end (its
  // lines could be split otherwise than a line reader splits them).
  bool build(const std::string& path);
  // The same for the open file `fd`, read from its start (its position is
  // left as it is). A large report is read in up to `max_parts` parts on as
  // many threads, with the same index as one pass.
  static constexpr unsigned kMaxParts = 4;
  bool build(int fd, unsigned max_parts = kMaxParts);
  bool usable() const { return usable_; }
  int64_t size() const { return size_; }

  // The offset of the first line starting at or after `pos` that may begin,
  // after its blanks, with `literal`; the file size when there is none.
  // `pos` must be the start of a line. Returns `pos` itself (every line may
  // match) when the index is unusable or the literal is shorter than kKeyBytes.
  int64_t next(std::string_view literal, int64_t pos) const;
  // The start of the report's last line (0 for an empty report). A scan
  // that finds no further candidate goes on there rather than at the end,
  // so that it reads the same last line as a scan of every line.
  int64_t last_line_start() const { return last_line_; }

 private:
  struct Bucket {
    uint32_t key = 0;
    uint32_t list = 0;  // index into lists_ plus one; 0 for an empty bucket
  };
  static uint32_t key_of(const char* p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
  }
  // The list of line starts whose key is `key`, added when `add`; null when absent.
  std::vector<uint32_t>* list_of(uint32_t key, bool add);
  // The same for queries, with the list's hint.
  const std::vector<uint32_t>* find_list(uint32_t key, size_t*& hint) const;
  void grow();
  // Indexes the line at `start` whose bytes are [p, p + n), the newline left out.
  void add_line(uint32_t start, const char* p, size_t n);
  void check_returns(const char* from, const char* to);
  void index_chunk(std::vector<char>& buf, size_t& used, uint32_t& base, bool at_end);
  bool index_range(int fd, int64_t begin, int64_t end);
  void append(const LineIndex& part);

  bool usable_ = false;
  int64_t size_ = 0;
  int64_t last_line_ = 0;
  std::vector<Bucket> buckets_;  // open addressing, a power of two long, at most half full
  size_t bucket_count_ = 0;
  std::vector<std::vector<uint32_t>> lists_;  // line starts in file order, by key
  std::vector<uint32_t> long_lines_;
  // Where the latest query of each list (and of long_lines_) ended.
  mutable std::vector<size_t> hints_;
  mutable size_t long_hint_ = 0;
  // While building.
  bool in_long_line_ = false;    // the bytes read are the rest of a long line
  bool pending_return_ = false;  // the last byte read is a carriage return
  bool lone_return_ = false;     // a carriage return without a newline after it
};

}  // namespace kivra

#endif  // KIVRA_PATTERN_LINE_INDEX_H_
