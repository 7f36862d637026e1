// The report being loaded: a text file read forward line by line through a
// large buffer, with positions that can be remembered and restored exactly.
#ifndef KIVRA_PATTERN_REPORT_FILE_H_
#define KIVRA_PATTERN_REPORT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_context.h"
#include "pattern/line_index.h"

namespace kivra {

// Longest piece of a line delivered at once (newline included).
inline constexpr size_t kMaxLinePiece = kPieceLimit;

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  bool open(const std::string& path);  // false when the file cannot be opened
  void close();
  bool is_open() const { return file_ != nullptr; }

  // Reads the next line into `line` (reusing its capacity): at most 1023
  // characters, the newline kept, a carriage return right before the newline
  // dropped; a longer line comes in pieces. Returns false at the end.
  bool read_line(std::string& line);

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
    return pos_ == 0 || (buf_begin_ > 0 && buf_[buf_begin_ - 1] == '\n');
  }
  // The index of the report's lines, built at the first call from the file
  // as it was opened; null when the report cannot be indexed.
  const LineIndex* line_index();
  // Off: line_index() gives no index, and every scan reads every line (what
  // the tests compare the passing over of lines with). On by default.
  void set_indexing(bool on) { indexing_ = on; }

 private:
  bool fill();

  std::FILE* file_ = nullptr;
  std::vector<char> buf_;
  size_t buf_begin_ = 0;      // next unread byte in buf_
  size_t buf_end_ = 0;        // end of valid bytes in buf_
  int64_t buf_file_pos_ = 0;  // file offset of buf_[0]
  int64_t pos_ = 0;
  int64_t last_line_start_ = 0;
  bool eof_ = false;
  std::unique_ptr<LineIndex> index_;
  bool index_built_ = false;  // the build was tried, whatever came of it
  bool indexing_ = true;
};

}  // namespace kivra

#endif  // KIVRA_PATTERN_REPORT_FILE_H_
