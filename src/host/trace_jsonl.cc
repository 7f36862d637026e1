// The JSON-lines trace writer. Records are built in a buffer and written in
// large pieces, so tracing a large load costs time in proportion to its
// events.
#include "host/trace_jsonl.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/disk_files.h"

namespace kivra {
namespace {

// Turns the events of a load into numbered JSON records and keeps the state that links them.
// Counters for search, pass and item go into the records as they are built, and held_ maps a
// variable to the numbers of the captures behind its present value, which slot_written copies out.
// The calls have an order: open, then begin_load, which builds the line index that later offsets
// are looked up in, then the events, end_load and close. Blocks and items are summed up while they
// run and written when they end, so their records follow those of their matches.
constexpr size_t kFlushSize = size_t{1} << 20;
constexpr size_t kReadSize = size_t{1} << 20;

std::string_view bound_name(TraceBound kind) {
  switch (kind) {
    case TraceBound::kStart: return "start";
    case TraceBound::kSkip: return "skip";
    case TraceBound::kStop: return "stop";
    case TraceBound::kRange: return "range";
  }
  return "start";
}

std::string_view outcome_name(TraceItemOutcome outcome) {
  switch (outcome) {
    case TraceItemOutcome::kFound: return "found";
    case TraceItemOutcome::kNotFound: return "not found";
    case TraceItemOutcome::kNoStart: return "no start";
    case TraceItemOutcome::kRan: return "ran";
  }
  return "found";
}

}  // namespace

// ---- LineNumbers

void LineNumbers::add_lines(const char* data, size_t size, int64_t base) {
  // Records the offset just after each newline, as seen from the start of the file: `base` is the
  // offset of data[0]. A line may therefore straddle two pieces. With base 100 and a newline at
  // data[4], the next line starts at 105.
  const char* p = data;
  const char* end = data + size;
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (nl == nullptr) break;
    p = static_cast<const char*>(nl) + 1;
    starts_.push_back(base + (p - data));
  }
}

bool LineNumbers::build(const std::string& path) {
  starts_.assign(1, 0);
  hint_ = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<char> buf(kReadSize);
  int64_t base = 0;
  for (size_t got; (got = std::fread(buf.data(), 1, buf.size(), f)) > 0; base += got)
    add_lines(buf.data(), got, base);
  // Asked before fclose, since the stream is gone afterwards; a short read alone does not tell an
  // error from the end of the file.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  // A last line start at the end of the file begins no line.
  if (starts_.size() > 1 && starts_.back() == base) starts_.pop_back();
  end_ = base;
  return ok;
}

void LineNumbers::build_from_text(std::string_view text) {
  starts_.assign(1, 0);
  hint_ = 0;
  add_lines(text.data(), text.size(), 0);
  end_ = static_cast<int64_t>(text.size());
  if (starts_.size() > 1 && starts_.back() == end_) starts_.pop_back();
}

size_t LineNumbers::line_of(int64_t offset, size_t* column) const {
  if (starts_.empty()) {
    if (column != nullptr) *column = static_cast<size_t>(std::max<int64_t>(offset, 0));
    return 1;
  }
  // The last line has no upper limit, which is what puts offsets past the end on it.
  auto holds = [&](size_t i) {
    return starts_[i] <= offset && (i + 1 == starts_.size() || offset < starts_[i + 1]);
  };
  // The lookup starts at the line found last. Because hint_ is changed in a const method, one
  // index must not be used by two threads at once.
  size_t i = hint_;
  // Searches move forward through the report: try the next few lines first.
  for (size_t k = 0; k < 4 && i < starts_.size() && !holds(i); ++k) ++i;
  if (i >= starts_.size() || !holds(i)) {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    i = it == starts_.begin() ? 0 : static_cast<size_t>(it - starts_.begin()) - 1;
  }
  hint_ = i;
  if (column != nullptr) *column = static_cast<size_t>(std::max<int64_t>(offset - starts_[i], 0));
  return i + 1;
}

// ---- JsonlTraceWriter: output

JsonlTraceWriter::~JsonlTraceWriter() { discard(); }

bool JsonlTraceWriter::open(const std::string& path) {
  // Must come before path_ and temporary_ change, because discard removes the unfinished file by
  // the name held in temporary_.
  discard();
  failed_ = false;
  out_.clear();
  path_ = path;
  remove_stale_temporaries(path);
  temporary_ = temporary_name(path);
  file_ = std::fopen(temporary_.c_str(), "wb");
  return file_ != nullptr;
}

bool JsonlTraceWriter::close() {
  if (file_ == nullptr) return !failed_;
  // The order matters: the buffer goes to the stream, fclose pushes out what the stream still
  // holds and may fail doing so, and the rename happens when both went well. Renaming earlier
  // could put a cut-off trace in place.
  flush();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (!failed_ && std::rename(temporary_.c_str(), path_.c_str()) != 0) failed_ = true;
  if (failed_) std::remove(temporary_.c_str());
  return !failed_;
}

void JsonlTraceWriter::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temporary_.c_str());
}

void JsonlTraceWriter::flush() {
  if (file_ != nullptr && !out_.empty() &&
      std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size())
    failed_ = true;
  // Cleared after a failed write too, so the buffer does not grow without end; failed_ remembers
  // the loss until close.
  out_.clear();
}

void JsonlTraceWriter::begin_record(std::string_view kind) {
  out_ += '{';
  // Restarts the comma rule of key(): the first field of an object gets no comma before it, later
  // ones do. Nested objects must set this themselves.
  first_field_ = true;
  field("kind", kind);
}

void JsonlTraceWriter::end_record() {
  out_ += "}\n";
  // Tested between records, so the buffer may pass kFlushSize by up to one record.
  if (out_.size() >= kFlushSize) flush();
}

void JsonlTraceWriter::key(std::string_view name) {
  if (!first_field_) out_ += ',';
  first_field_ = false;
  string(name);
  out_ += ':';
}

void JsonlTraceWriter::field(std::string_view name, std::string_view text) {
  key(name);
  string(text);
}

void JsonlTraceWriter::field(std::string_view name, int64_t n) {
  key(name);
  number(n);
}

void JsonlTraceWriter::number(int64_t n) { out_ += std::to_string(n); }

// Texts are 8-bit: every byte outside printable ASCII is written as a
// \u00XX escape, which stands for that one byte.
void JsonlTraceWriter::string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += ch;
    } else if (c == '\n') {
      out_ += "\\n";
    } else if (c >= 0x20 && c < 0x7f) {
      out_ += ch;
    } else {
      out_ += "\\u00";
      out_ += kHex[c >> 4];
      out_ += kHex[c & 15];
    }
  }
  out_ += '"';
}

size_t JsonlTraceWriter::line_of(int64_t offset, size_t* column) const {
  return lines_.line_of(offset, column);
}

// ---- JsonlTraceWriter: events

void JsonlTraceWriter::begin_load(std::string_view report_path) {
  lines_.build(std::string(report_path));
  // The page and `kivra why` may read the report from another directory.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(report_path, ec);
  begin_record("load");
  field("report", ec ? std::string(report_path) : absolute.lexically_normal().string());
  field("lines", static_cast<int64_t>(lines_.line_count()));
  end_record();
}

void JsonlTraceWriter::begin_search(std::string_view object, std::string_view flag) {
  // Comes before the counters move, because the block record must carry the search and pass it
  // belongs to.
  end_pass();
  ++search_;
  pass_ = 0;
  begin_record("search");
  field("search", search_);
  field("object", object);
  field("flag", flag);
  end_record();
}

void JsonlTraceWriter::begin_pass() {
  end_pass();
  ++pass_;
  item_ = 0;
  begin_record("pass");
  field("search", search_);
  field("pass", pass_);
  end_record();
}

// Closes the block of the pass: its extent, from the start line to the
// furthest line the pass read.
void JsonlTraceWriter::end_pass() {
  // No event tells the end of a pass, so the next search, the next pass or the end of the load
  // closes it. A pass that met no start line writes no block.
  if (block_first_ > 0) {
    begin_record("block");
    field("search", search_);
    field("pass", pass_);
    field("first", static_cast<int64_t>(block_first_));
    field("last", static_cast<int64_t>(std::max(block_first_, block_last_)));
    end_record();
  }
  block_first_ = block_last_ = 0;
}

void JsonlTraceWriter::bound(TraceBound kind, std::string_view pattern, int64_t line) {
  const size_t n = line_of(line);
  if (kind == TraceBound::kStart && block_first_ == 0) block_first_ = n;
  if (block_first_ > 0) block_last_ = std::max(block_last_, n);
  begin_record("bound");
  field("search", search_);
  field("pass", pass_);
  field("bound", bound_name(kind));
  field("pattern", pattern);
  field("line", static_cast<int64_t>(n));
  end_record();
}

void JsonlTraceWriter::begin_item(std::string_view name) {
  ++item_;
  // A name that is not empty also marks an item as running; see current_item().
  item_name_.assign(name);
  item_first_line_ = item_first_capture_ = 0;
}

void JsonlTraceWriter::end_item(TraceItemOutcome outcome) {
  // A table search object is found by what it captured.
  if (outcome == TraceItemOutcome::kRan) {
    outcome = item_first_capture_ > 0 ? TraceItemOutcome::kFound : TraceItemOutcome::kNotFound;
    // With no matched line to point at, the record names the line of the first capture, or null if
    // there was none.
    if (item_first_line_ == 0) item_first_line_ = item_first_capture_;
  }
  begin_record("item");
  field("search", search_);
  field("pass", pass_);
  field("item", item_);
  field("name", item_name_);
  field("outcome", outcome_name(outcome));
  key("line");
  if (item_first_line_ > 0) {
    number(static_cast<int64_t>(item_first_line_));
  } else {
    out_ += "null";
  }
  end_record();
  // From here until the next begin_item, captures are recorded with item 0.
  item_name_.clear();
}

void JsonlTraceWriter::matched(std::string_view pattern, int64_t line) {
  const size_t n = line_of(line);
  // Several patterns of an item may match; the item record points at the first.
  if (item_first_line_ == 0) item_first_line_ = n;
  if (block_first_ > 0) block_last_ = std::max(block_last_, n);
  begin_record("match");
  field("search", search_);
  field("pass", pass_);
  field("item", item_);
  field("pattern", pattern);
  field("line", static_cast<int64_t>(n));
  end_record();
}

void JsonlTraceWriter::read_to(int64_t position) {
  if (block_first_ == 0 || position <= 0) return;
  block_last_ = std::max(block_last_, line_of(position - 1));
}

void JsonlTraceWriter::captured(const TraceCapture& c) {
  size_t column = 0, n = 0;
  if (cell_line_ >= 0) {  // made in a table line's text, columns counted from it
    // Writes the cell's record ahead of its first capture, so a reader meets the cell before what
    // was found in it.
    if (cell_ && !cell_told_) write_cell();
    n = line_of(cell_line_);
    column = cell_first_;
  } else {
    // A line piece may begin in the middle of a report line, so its own column is added to the
    // columns of the capture.
    n = line_of(c.line, &column);
  }
  ++captures_;
  if (!item_name_.empty() && item_first_capture_ == 0) item_first_capture_ = n;
  std::vector<int64_t>& held = held_[std::string(c.variable)];
  // Append keeps the earlier captures, other codes replace them: captures 4 'c', 5 'x' and 6 'x'
  // leave 4, 5, 6, and a following 7 'c' leaves 7 alone.
  if (c.code != 'x') held.clear();
  held.push_back(captures_);
  begin_record("capture");
  field("id", captures_);
  field("search", search_);
  field("pass", pass_);
  field("item", current_item());
  field("variable", c.variable);
  field("line", static_cast<int64_t>(n));
  // Columns are written from 1. A capture at 2 in a cell that begins at column 20 gets 20 + 2 + 1
  // = 23.
  field("first", static_cast<int64_t>(column + c.first + 1));
  field("last", static_cast<int64_t>(column + c.last + 1));
  field("text", c.text);
  field("value", c.value);
  field("code", std::string_view(&c.code, 1));
  end_record();
}

void JsonlTraceWriter::reset(std::string_view variable) {
  auto it = held_.find(std::string(variable));
  // The reset value comes from no capture, so slots composed from the variable now list none for
  // it.
  if (it != held_.end()) it->second.clear();
}

void JsonlTraceWriter::variables_cleared() {
  for (auto& [name, held] : held_) held.clear();
}

void JsonlTraceWriter::slot_written(const TraceSlot& s) {
  ++slots_;
  begin_record("slot");
  field("search", search_);
  field("pass", pass_);
  field("object", s.object);
  field("slot", s.slot);
  field("code", std::string_view(&s.code, 1));
  field("value", s.value);
  key("pieces");
  out_ += '[';
  // Collects the captures of all pieces in piece order for the record's own list; a variable used
  // in two pieces has its captures listed twice.
  std::vector<int64_t> all;
  for (size_t i = 0; i < s.pieces.size(); ++i) {
    const TracePiece& p = s.pieces[i];
    if (i > 0) out_ += ',';
    out_ += '{';
    first_field_ = true;
    if (p.variable.empty()) {
      field("text", p.text);
    } else {
      field("variable", p.variable);
      key("captures");
      out_ += '[';
      // Looked up with find, so that a variable that never captured gets an empty list and no
      // entry in held_.
      auto it = held_.find(std::string(p.variable));
      if (it != held_.end()) {
        for (size_t k = 0; k < it->second.size(); ++k) {
          if (k > 0) out_ += ',';
          number(it->second[k]);
          all.push_back(it->second[k]);
        }
      }
      out_ += ']';
    }
    out_ += '}';
  }
  out_ += ']';
  // Back in the slot record, which already has fields: the next key needs its comma.
  first_field_ = false;
  key("captures");
  out_ += '[';
  for (size_t k = 0; k < all.size(); ++k) {
    if (k > 0) out_ += ',';
    number(all[k]);
  }
  out_ += ']';
  end_record();
}

void JsonlTraceWriter::table_columns(const TraceColumns& t) {
  columns_.clear();
  begin_record("columns");
  field("search", search_);
  field("pass", pass_);
  field("line", static_cast<int64_t>(line_of(t.header)));
  key("columns");
  out_ += '[';
  for (size_t i = 0; i < t.labels.size(); ++i) {
    const int first = i < t.starts.size() ? t.starts[i] : 0;
    // A label without an end gets the range up to -1, which holds no column, so write_cell cannot
    // pick it. The entry is still added to keep the indexes of columns_ equal to those of the
    // labels.
    const int last = i < t.ends.size() ? t.ends[i] : -1;
    columns_.emplace_back(first, last);
    if (i > 0) out_ += ',';
    out_ += '{';
    first_field_ = true;
    field("label", t.labels[i]);
    field("first", static_cast<int64_t>(first) + 1);
    field("last", static_cast<int64_t>(last) + 1);
    out_ += '}';
  }
  out_ += ']';
  first_field_ = false;
  end_record();
}

void JsonlTraceWriter::table_cell(int64_t line, size_t first, size_t last, bool cell) {
  cell_line_ = line;
  cell_first_ = first;
  cell_last_ = last;
  cell_ = cell;
  // Nothing is written yet: a cell in which nothing is captured leaves no record.
  cell_told_ = false;
}

// The record of the current cell, written with the first capture made in it.
void JsonlTraceWriter::write_cell() {
  // The index, from 0, of the first column range that holds the cell's first character, or -1 when
  // none does. With ranges 0-9 and 10-19, a cell starting at 12 is in column 1.
  int64_t column = -1;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (static_cast<int64_t>(cell_first_) >= columns_[i].first &&
        static_cast<int64_t>(cell_first_) <= columns_[i].second) {
      column = static_cast<int64_t>(i);
      break;
    }
  }
  begin_record("cell");
  field("search", search_);
  field("pass", pass_);
  field("item", current_item());
  field("line", static_cast<int64_t>(line_of(cell_line_)));
  field("column", column);
  field("first", static_cast<int64_t>(cell_first_ + 1));
  field("last", static_cast<int64_t>(cell_last_ + 1));
  end_record();
  cell_told_ = true;
}

void JsonlTraceWriter::end_load() {
  // The last pass is still open here, and its block has to precede the end record.
  end_pass();
  begin_record("end");
  field("searches", search_);
  field("captures", captures_);
  field("slots", slots_);
  end_record();
  flush();
}

}  // namespace kivra
