// The report being loaded: a text file read forward line by line through a
// large buffer, with positions that can be remembered and restored exactly.
#ifndef KIVRA_PATTERN_REPORT_FILE_H_
#define KIVRA_PATTERN_REPORT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_context.h"
#include "pattern/line_index.h"

namespace kivra {

// Longest piece of a line delivered at once (newline included).
inline constexpr size_t kMaxLinePiece = kPieceLimit;

// Up to four bytes at the front of a text: of a line, those after its
// leading blanks (the blanks MS skips, 9 to 13 and 32); of a literal, its
// first ones. A line whose key does not begin with a literal's key cannot
// begin with the literal after its blanks, so a pattern that begins with MS
// and that literal fails on it.
struct LeadKey {
  uint32_t bytes;  // the first byte lowest
  uint32_t mask;   // of the bytes there are
  static LeadKey of_line(std::string_view line) {
    size_t p = 0;
    while (p < line.size() && is_blank(static_cast<unsigned char>(line[p]))) ++p;
    return of_literal(line.substr(p));
  }
  static LeadKey of_literal(std::string_view literal) {
    LeadKey key{0, 0};
    const size_t n = literal.size() < 4 ? literal.size() : 4;
    for (size_t i = 0; i < n; ++i) {
      key.bytes |= static_cast<uint32_t>(static_cast<unsigned char>(literal[i])) << (8 * i);
      key.mask |= uint32_t{0xff} << (8 * i);
    }
    return key;
  }
  bool may_begin_with(LeadKey literal) const {
    return (mask & literal.mask) == literal.mask && ((bytes ^ literal.bytes) & literal.mask) == 0;
  }

 private:
  static bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
};

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // False when the file cannot be opened. A regular file without a single
  // newline but with carriage returns (a report of CR-only line ends) is
  // read with the carriage return as its line end.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return file_ != nullptr; }

  // Reads the next line into `line` (reusing its capacity): at most 1023
  // characters, the newline kept, a carriage return right before the newline
  // dropped; a longer line comes in pieces. Returns false at the end, and
  // from then on once the stop check has said stop.
  bool read_line(std::string& line);
  // The same without a copy: the line read, or null at the end. The text
  // stays as it is until the next read (a failed one included, which leaves
  // it), forget_lines, remember_lines_from or close.
  const std::string* next_line();

  // Remembers the lines read from `pos` on: each whole line (ending in a
  // newline) read at `pos` or right after the last remembered one, up to
  // kRememberedLines of them. A seek to the start of a remembered line then
  // reads the lines again from memory, with the same texts, positions and
  // line starts as reading them from the file, without finding their ends
  // or copying them out of the read buffer. For the searches of one block,
  // each of which reads the block from its start. forget_lines() drops them
  // and ends the remembering.
  static constexpr size_t kRememberedLines = 256;
  void remember_lines_from(int64_t pos);
  void forget_lines();
  // True when the next line read comes from the remembered lines.
  bool replaying() const { return replay_ != kNoReplay && replay_ < memory_count_; }
  // How many remembered lines are still to be read before the file (0
  // when not replaying).
  size_t remembered_ahead() const { return replaying() ? memory_count_ - replay_ : 0; }
  // While replaying: passes over the remembered lines whose key may begin
  // with none of `literals[0, count)`, leaving the position, the last line's
  // start and the next line as reading them would. When nothing follows the
  // last one passed over, the next read gives that line.
  // For a scan whose every test is a pattern that begins with MS and one of
  // the literals. Does nothing with indexing off.
  void pass_over_remembered(const LeadKey* literals, size_t count);

  // Called once per `every_bytes` read from the file (not on reads of bytes
  // already in the buffer), so that a scan through a huge report can be
  // stopped: when it returns true the report reads as ended until it is
  // opened again. Cleared by close().
  void set_stop_check(std::function<bool()> check, int64_t every_bytes = int64_t{1} << 20);
  bool stopped() const { return halted_; }

  // The number (from 1) of the first line longer than 1023 characters read
  // so far, which came in pieces; 0 when there was none (or when the file,
  // a pipe, cannot be read again to count its lines).
  int64_t first_long_line() const { return first_long_line_; }
  // The same once: 0 after it was taken, until the next open.
  int64_t take_long_line_notice() {
    if (first_long_line_ == 0 || long_line_told_) return 0;
    long_line_told_ = true;
    return first_long_line_;
  }

  // Position just after the last line read (a byte offset in the file).
  int64_t tell() const { return pos_; }
  // Offset of the first byte of the last line read.
  int64_t last_line_start() const { return last_line_start_; }
  // Sets the position; false when that fails (the position is then unchanged).
  bool seek(int64_t pos);
  bool rewind() { return seek(0); }

  // True when the position is at the start of a line rather than inside a
  // line that comes in pieces, as far as the bytes read tell (false right
  // after a seek outside them).
  bool at_line_start() const {
    if (replay_ == kNoReplay) return newline_before(pos_);
    return replay_ > 0 || anchor_line_start_ || newline_before(anchor_);
  }
  // The index of the report's lines, built at the first call from the file
  // as it was opened; null when the report cannot be indexed.
  const LineIndex* line_index();
  // True when line_index() was called and gave an index.
  bool has_line_index() const { return index_ != nullptr; }
  // Off: line_index() gives no index, no remembered line is passed over, and
  // every scan reads every line (what the tests compare the passing over of
  // lines with). On by default.
  void set_indexing(bool on) { indexing_ = on; }

 private:
  // What a read from the buffer delivered: a whole line ending in a
  // newline byte, or anything else (a piece, a last line without newline,
  // a CR-only line end).
  enum class ReadKind { kEnd, kLine, kOther };
  struct RememberedLine {
    int64_t start = 0, end = 0;
    std::string text;
    LeadKey lead{0, 0};  // of text, once lead_known
    bool lead_known = false;
  };
  static constexpr size_t kNoReplay = static_cast<size_t>(-1);

  ReadKind read_from_buffer(std::string& line);
  // True when `pos` is 0 or the buffer holds the byte before it, a newline.
  bool newline_before(int64_t pos) const {
    if (pos == 0) return true;
    const int64_t at = pos - buf_file_pos_;
    return at > 0 && at <= static_cast<int64_t>(buf_end_) &&
           buf_[static_cast<size_t>(at - 1)] == '\n';
  }
  // The remembered line starting at `pos`, or kNoReplay.
  size_t remembered_at(int64_t pos) const;
  // The slot the read at last_line_start_ goes to when it is remembered, else null.
  RememberedLine* slot_for_read();
  void commit(RememberedLine& slot);
  const std::string* replay_line();
  // After a read that found nothing: the remembered line passed over last
  // when the lines passed over ran to the end of the remembered ones, as the
  // line read (a read of every line would have read it before the end);
  // else null.
  const std::string* take_back_passed();
  // Moves the buffer to pos_ after reading from memory; false when it cannot.
  bool leave_replay();
  bool seek_file(int64_t pos);
  bool fill();
  bool stop_requested();
  bool line_end_at(const char* q, size_t n) const;  // q[0] starts a line end (n bytes at q)
  int64_t line_number_at(int64_t offset) const;     // of the line holding `offset`

  std::FILE* file_ = nullptr;
  std::vector<char> buf_;
  size_t buf_begin_ = 0;      // next unread byte in buf_
  size_t buf_end_ = 0;        // end of valid bytes in buf_
  int64_t buf_file_pos_ = 0;  // file offset of buf_[0]
  int64_t pos_ = 0;
  int64_t last_line_start_ = 0;
  bool eof_ = false;
  char line_end_ = '\n';  // '\r' for a report of CR-only line ends
  std::function<bool()> stop_check_;
  int64_t check_every_ = 0;
  int64_t bytes_read_ = 0;  // from the file since the open
  int64_t next_check_ = 0;  // bytes_read_ at which the stop check is called
  bool halted_ = false;
  int64_t first_long_line_ = 0;
  bool long_line_told_ = false;
  std::unique_ptr<LineIndex> index_;
  bool index_built_ = false;  // the build was tried, whatever came of it
  bool indexing_ = true;
  std::string line_;  // what next_line reads into when the line is not remembered
  // The remembered lines: memory_[0, memory_count_) follow each other from
  // anchor_. While replay_ is not kNoReplay, the next read is memory_[replay_]
  // (or, at memory_count_, from the file at pos_), and the buffer is not at pos_.
  std::vector<RememberedLine> memory_;
  size_t memory_count_ = 0;
  int64_t anchor_ = 0;
  bool anchor_line_start_ = false;
  bool remembering_ = false;
  size_t replay_ = kNoReplay;
  // The last remembered line when pass_over_remembered passed over it and
  // no read has followed; else kNoReplay.
  size_t passed_last_ = kNoReplay;
};

// The report remembers the lines read from `from` on while this lives.
class RememberedLines {
 public:
  RememberedLines(ReportFile& report, int64_t from) : report_(report) {
    report_.remember_lines_from(from);
  }
  ~RememberedLines() { report_.forget_lines(); }
  RememberedLines(const RememberedLines&) = delete;
  RememberedLines& operator=(const RememberedLines&) = delete;

 private:
  ReportFile& report_;
};

}  // namespace kivra

#endif  // KIVRA_PATTERN_REPORT_FILE_H_
