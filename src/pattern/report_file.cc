// Reading the report: a large read buffer, line pieces of at most 1023
// characters, and exact byte positions.
//
// The report is taken as the text a line-end-translating reader would see: a
// carriage return directly before a newline is not a character of the line
// (and does not count toward the 1023), every other byte is, NUL included.
// Positions are offsets of the raw bytes, so a position taken after a line
// ends behind its carriage return and newline.
#include "pattern/report_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivra {
namespace {

// Few reads, and the bytes of each are still in the cache when its lines are
// found in them.
constexpr size_t kBufferSize = size_t{1} << 18;
// Raw bytes a piece can span: 1023 characters plus a dropped carriage return.
constexpr size_t kMaxPieceBytes = kMaxLinePiece + 1;

// The first line end `eol` in [p, p + n), or nullptr. Report lines are
// short: one 64-byte step usually finds it without a data-dependent branch,
// which is cheaper than the call and set-up of a general memchr.
const char* find_newline(const char* p, size_t n, char eol) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8(eol);
  auto mask16 = [&](size_t at) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    return static_cast<uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, nl))));
  };
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint64_t mask = mask16(i) | mask16(i + 16) << 16 | mask16(i + 32) << 32 | mask16(i + 48) << 48;
    if (mask != 0) return p + i + static_cast<size_t>(__builtin_ctzll(mask));
  }
  return static_cast<const char*>(std::memchr(p + i, eol, n - i));
#else
  return static_cast<const char*>(std::memchr(p, eol, n));
#endif
}

// '\r' when the regular file `fd` holds no newline anywhere but a carriage
// return somewhere, else '\n'. Reads only up to its first newline, which a
// report of newline-ended lines has within its first bytes.
char line_end_of(int fd) {
  std::vector<char> chunk(size_t{64} << 10);
  bool cr = false;
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, chunk.data(), chunk.size(), at);
    if (n <= 0) return cr ? '\r' : '\n';
    const size_t got = static_cast<size_t>(n);
    if (std::memchr(chunk.data(), '\n', got) != nullptr) return '\n';
    cr = cr || std::memchr(chunk.data(), '\r', got) != nullptr;
    at += n;
  }
}

}  // namespace

ReportFile::~ReportFile() { close(); }

bool ReportFile::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  // A folder opens on some systems but holds no lines: it is not a report.
  struct stat st {};
  if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
    close();
    return false;
  }
  if (S_ISREG(st.st_mode)) line_end_ = line_end_of(fileno(file_));
  // Reads go straight into buf_; a second stdio buffer would only copy.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buf_.resize(kBufferSize);
  return true;
}

const LineIndex* ReportFile::line_index() {
  if (file_ == nullptr || !indexing_) return nullptr;
  if (!index_built_) {
    index_built_ = true;
    index_ = std::make_unique<LineIndex>();
    if (!index_->build(fileno(file_))) index_.reset();
  }
  return index_.get();
}

void ReportFile::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  buf_begin_ = buf_end_ = 0;
  buf_file_pos_ = pos_ = last_line_start_ = 0;
  eof_ = false;
  line_end_ = '\n';
  stop_check_ = nullptr;
  bytes_read_ = next_check_ = 0;
  halted_ = false;
  first_long_line_ = 0;
  long_line_told_ = false;
  index_.reset();
  index_built_ = false;
  memory_count_ = 0;
  remembering_ = false;
  replay_ = kNoReplay;
  passed_last_ = kNoReplay;
}

void ReportFile::set_stop_check(std::function<bool()> check, int64_t every_bytes) {
  stop_check_ = std::move(check);
  check_every_ = every_bytes;
  next_check_ = bytes_read_ + every_bytes;
}

bool ReportFile::stop_requested() {
  if (!stop_check_ || bytes_read_ < next_check_) return false;
  next_check_ = bytes_read_ + check_every_;
  if (!stop_check_()) return false;
  halted_ = true;
  buf_begin_ = buf_end_ = 0;
  return true;
}

// Keeps at least the bytes one piece can span unread in the buffer, or
// everything up to the end of the file. False when nothing is left.
bool ReportFile::fill() {
  if (file_ == nullptr || halted_) return false;
  while (!eof_ && buf_end_ - buf_begin_ < kMaxPieceBytes) {
    if (stop_requested()) return false;
    if (buf_begin_ > 0) {
      size_t left = buf_end_ - buf_begin_;
      std::memmove(buf_.data(), buf_.data() + buf_begin_, left);
      buf_file_pos_ += static_cast<int64_t>(buf_begin_);
      buf_begin_ = 0;
      buf_end_ = left;
    }
    size_t got = std::fread(buf_.data() + buf_end_, 1, buf_.size() - buf_end_, file_);
    buf_end_ += got;
    bytes_read_ += static_cast<int64_t>(got);
    if (got == 0) eof_ = true;  // end of file or a read error: no further lines
  }
  return buf_end_ > buf_begin_;
}

ReportFile::ReadKind ReportFile::read_from_buffer(std::string& line) {
  if (buf_end_ - buf_begin_ < kMaxPieceBytes && !fill()) return ReadKind::kEnd;
  const char* p = buf_.data() + buf_begin_;
  const size_t avail = buf_end_ - buf_begin_;
  const size_t window = avail < kMaxPieceBytes ? avail : kMaxPieceBytes;
  const char* nl = find_newline(p, window, line_end_);
  size_t take;  // raw bytes consumed
  size_t keep;  // bytes delivered before a translated newline
  bool translated = false;
  ReadKind kind = ReadKind::kOther;
  if (nl != nullptr && line_end_ == '\n' && nl > p && nl[-1] == '\r') {
    // "...\r\n": delivered as "...\n"; at most 1022 characters before it.
    take = static_cast<size_t>(nl - p) + 1;
    keep = take - 2;
    translated = true;
    kind = ReadKind::kLine;
  } else if (nl != nullptr && static_cast<size_t>(nl - p) < kMaxLinePiece) {
    take = keep = static_cast<size_t>(nl - p) + 1;
    if (line_end_ == '\r') {  // a CR-only line end is delivered as the newline
      --keep;
      translated = true;
    } else {
      kind = ReadKind::kLine;
    }
  } else {
    // No line end within reach: a piece of up to 1023 characters. It is cut
    // from a longer line when characters of that line follow (a line of
    // exactly 1023 characters leaves only its line end).
    take = keep = window < kMaxLinePiece ? window : kMaxLinePiece;
    if (first_long_line_ == 0 && take == kMaxLinePiece && avail > take &&
        !line_end_at(p + take, avail - take)) {
      first_long_line_ = line_number_at(buf_file_pos_ + static_cast<int64_t>(buf_begin_));
    }
  }
  line.assign(p, keep);
  if (translated) line.push_back('\n');
  last_line_start_ = buf_file_pos_ + static_cast<int64_t>(buf_begin_);
  buf_begin_ += take;
  pos_ = buf_file_pos_ + static_cast<int64_t>(buf_begin_);
  return kind;
}

bool ReportFile::read_line(std::string& line) {
  const std::string* text = next_line();
  if (text == nullptr) return false;
  // A line read into line_ changes places with the caller's string, whose
  // storage the next read reuses: no copy either way.
  if (text == &line_) {
    line.swap(line_);
  } else {
    line.assign(*text);
  }
  return true;
}

const std::string* ReportFile::next_line() {
  if (replay_ != kNoReplay) {
    if (replay_ < memory_count_) return replay_line();
    if (!leave_replay()) return take_back_passed();
  }
  RememberedLine* slot = slot_for_read();
  std::string& out = slot != nullptr ? slot->text : line_;
  const ReadKind kind = read_from_buffer(out);
  if (kind == ReadKind::kEnd) return take_back_passed();
  passed_last_ = kNoReplay;
  if (slot != nullptr && kind == ReadKind::kLine) commit(*slot);
  return &out;
}

void ReportFile::remember_lines_from(int64_t pos) {
  forget_lines();
  if (memory_.size() < kRememberedLines) memory_.resize(kRememberedLines);
  remembering_ = true;
  anchor_ = pos;
}

void ReportFile::forget_lines() {
  passed_last_ = kNoReplay;
  if (replay_ != kNoReplay) leave_replay();
  remembering_ = false;
  memory_count_ = 0;
}

ReportFile::RememberedLine* ReportFile::slot_for_read() {
  if (!remembering_ || memory_count_ == memory_.size()) return nullptr;
  const int64_t end = memory_count_ == 0 ? anchor_ : memory_[memory_count_ - 1].end;
  if (pos_ != end) return nullptr;
  if (memory_count_ == 0) anchor_line_start_ = at_line_start();
  return &memory_[memory_count_];
}

void ReportFile::commit(RememberedLine& slot) {
  slot.start = last_line_start_;
  slot.end = pos_;
  slot.lead_known = false;
  ++memory_count_;
}

void ReportFile::pass_over_remembered(const LeadKey* literals, size_t count) {
  if (!indexing_ || !replaying() || halted_) return;
  size_t next = replay_;
  for (; next < memory_count_; ++next) {
    RememberedLine& line = memory_[next];
    if (!line.lead_known) {
      line.lead = LeadKey::of_line(line.text);
      line.lead_known = true;
    }
    const LeadKey lead = line.lead;
    bool may = false;
    for (size_t i = 0; i < count && !may; ++i) may = lead.may_begin_with(literals[i]);
    if (may) break;
  }
  if (next == replay_) return;
  // As after reading the line before `next`.
  replay_ = next;
  last_line_start_ = memory_[next - 1].start;
  pos_ = memory_[next - 1].end;
  if (next == memory_count_) passed_last_ = next - 1;
}

const std::string* ReportFile::take_back_passed() {
  if (passed_last_ == kNoReplay) return nullptr;
  // The position and line start are those of the line already.
  const RememberedLine& line = memory_[passed_last_];
  passed_last_ = kNoReplay;
  return &line.text;
}

const std::string* ReportFile::replay_line() {
  // A stopped report reads as ended, from memory too.
  if (halted_) return nullptr;
  const RememberedLine& line = memory_[replay_++];
  last_line_start_ = line.start;
  pos_ = line.end;
  return &line.text;
}

bool ReportFile::leave_replay() {
  const int64_t start = last_line_start_;
  replay_ = kNoReplay;
  if (!seek_file(pos_)) {
    // The buffer cannot follow: nothing further is read.
    buf_begin_ = buf_end_ = 0;
    eof_ = true;
    return false;
  }
  last_line_start_ = start;
  return true;
}

size_t ReportFile::remembered_at(int64_t pos) const {
  if (memory_count_ == 0 || pos < anchor_) return kNoReplay;
  const auto end = memory_.begin() + static_cast<std::ptrdiff_t>(memory_count_);
  const auto it = std::lower_bound(memory_.begin(), end, pos,
                                   [](const RememberedLine& l, int64_t p) { return l.start < p; });
  if (it == end || it->start != pos) return kNoReplay;
  return static_cast<size_t>(it - memory_.begin());
}

bool ReportFile::line_end_at(const char* q, size_t n) const {
  if (q[0] == line_end_) return true;
  return line_end_ == '\n' && q[0] == '\r' && (n < 2 || q[1] == '\n');
}

// Counted from the file once, when the first long line is met, so that
// reading lines costs nothing for it; 0 when the file cannot be read again.
int64_t ReportFile::line_number_at(int64_t offset) const {
  std::vector<char> chunk(size_t{1} << 16);
  int64_t line = 1;
  for (int64_t at = 0; at < offset;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(offset - at, chunk.size()));
    ssize_t n = ::pread(fileno(file_), chunk.data(), want, static_cast<off_t>(at));
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) line += chunk[static_cast<size_t>(i)] == line_end_;
    at += n;
  }
  return line;
}

bool ReportFile::seek(int64_t pos) {
  if (file_ == nullptr || pos < 0) return false;
  passed_last_ = kNoReplay;
  if (const size_t k = remembered_at(pos); k != kNoReplay) {
    replay_ = k;
    pos_ = last_line_start_ = pos;
    return true;
  }
  if (!seek_file(pos)) return false;
  replay_ = kNoReplay;
  return true;
}

bool ReportFile::seek_file(int64_t pos) {
  const int64_t buf_last = buf_file_pos_ + static_cast<int64_t>(buf_end_);
  if (pos >= buf_file_pos_ && pos <= buf_last) {
    // Inside the bytes already read: no system call, and it works on pipes.
    buf_begin_ = static_cast<size_t>(pos - buf_file_pos_);
    pos_ = last_line_start_ = pos;
    return true;
  }
  std::clearerr(file_);
  if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  buf_begin_ = buf_end_ = 0;
  buf_file_pos_ = pos_ = last_line_start_ = pos;
  eof_ = false;
  return true;
}

}  // namespace kivra
