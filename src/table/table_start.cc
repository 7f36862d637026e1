// The table start search of a table search, and the memory that lets the
// turns of an iteration share what their scans have read.
#include "table/table_start.h"

#include <algorithm>
#include <cassert>

#include "capture/variables.h"
#include "pattern/scanner.h"

namespace kivra {
namespace {

struct StartScan {
  ScanMode mode = ScanMode::kStart;
  int line_limit = 0;
};

// How the search's table search mode scans for the start lines.
StartScan start_scan_of(const SearchDef& s) {
  if (s.table_continue_start) return {ScanMode::kStart, s.table_start_margin};
  if (s.table_continue_stop1) return {ScanMode::kStartStop1, s.table_start_margin};
  if (s.table_continue) return {ScanMode::kPlain, 0};
  return {ScanMode::kStart, 0};
}

bool is_blank(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= 9 && u <= 13);
}

// One more character, to the left, of a tail's hash (FNV-1a read backwards):
// the hashes of all the tails of a word come from one walk over it.
constexpr uint64_t kTailSeed = 0xcbf29ce484222325ull;
uint64_t hash_left(uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
}

uint64_t tail_hash(std::string_view text) {
  uint64_t h = kTailSeed;
  for (size_t i = text.size(); i > 0; --i) h = hash_left(h, text[i - 1]);
  return h;
}

// A scan over the run whose found captures go to the variable store, or
// nowhere.
Scan scan_of(CaptureRun& run, bool store) {
  return Scan{run, run, run.search, run.item, store ? variable_sink(run) : CaptureSink{}};
}

// "pre table start" and then "table start", with the stream filter on in a
// stream search. Above 0 when found.
int scan_table_start(CaptureRun& run, const StartScan& start) {
  const SearchDef& s = run.search;
  Scan scan = scan_of(run, true);
  int64_t pos = 0;
  run.stream_filter_on = s.stream_mode;
  int result = 1;
  if (!s.pre_table_start.empty())
    result = scan_for_pattern(scan, s.pre_table_start, start.mode, true, pos, start.line_limit);
  if (result > 0)
    result = scan_for_pattern(scan, s.table_start, start.mode, true, pos, start.line_limit);
  run.stream_filter_on = false;
  return result;
}

// Everything a table start scan from `from` depends on besides the report
// and the stream filter.
std::string memory_key(const CaptureRun& run, ScanMode mode, int64_t from) {
  const SearchDef& s = run.search;
  std::string key = std::to_string(from);
  key += '\0';
  key += std::to_string(static_cast<int>(mode));
  key += run.instance_scan_on && s.instance_mode ? 'i' : '-';
  key += s.page_instances_only ? 'p' : '-';
  for (const std::string* t :
       {&s.table_start, &run.item.stop_pattern, &s.stop_pattern1, &s.skip_stop1, &s.stop_pattern1a,
        &s.skip_stop1a, &s.stop_pattern2, &s.skip_stop2, &s.range_pattern, &s.skip_range_pattern,
        &s.stop_instance, &s.stop_all_instances}) {
    key += '\0';
    key += *t;
  }
  return key;
}

bool holds_filter(std::string_view line, bool use_filter, const std::string& filter) {
  return !use_filter || line_has_stream(line, filter);
}

// Reads on from where the memory stops up to the next line the table start
// pattern matches, or to the scan's end; the index of the line remembered,
// or -1 at the end. The line's captures are not stored.
int read_on(CaptureRun& run, TableStartMemory& m, ScanMode mode) {
  Scan scan = scan_of(run, false);
  int64_t pos = 0;
  run.report_file.seek(m.scanned_to);
  const int result = scan_for_pattern(scan, run.search.table_start, mode, true, pos, 0);
  m.scanned_to = run.report_file.tell();
  if (result > 0) return m.add(run.cur_line, m.scanned_to);
  m.complete = true;
  m.end_result = result;
  m.end_line = run.cur_line;
  return -1;
}

// The scan of scan_table_start answered from the memory: the first line
// after index `after` that holds the current stream. On a find, `after` is
// its index and the report, the current line and the variables are as the
// scan leaves them.
int remembered_table_start(CaptureRun& run, TableStartMemory& m, ScanMode mode, int& after) {
  const bool use_filter = run.search.stream_mode;
  int i = m.find(after, use_filter, run.current_stream_text);
  while (i < 0 && !m.complete) {
    const int added = read_on(run, m, mode);
    if (added >= 0 && holds_filter(m.line(added).text, use_filter, run.current_stream_text))
      i = added;
  }
  if (i < 0) {
    run.report_file.seek(m.scanned_to);
    run.cur_line = m.end_line;
    return m.end_result;
  }
  after = i;
  const TableStartMemory::Line& line = m.line(i);
  run.report_file.seek(line.end);
  run.cur_line = line.text;
  match_text(run, run.search.table_start);
  store_captured_variables(run, run.variable_object,
                           run.item.special_type == "scroll" ? kStoreAppend : kStoreReplace);
  return 1;
}

}  // namespace

void TableStartMemory::prepare(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  lines_.clear();
  chains_.clear();
  chain_count_ = 0;
  postings_.clear();
  scanned_to = from_;
  complete = false;
  end_result = -1;
  end_line.clear();
}

size_t TableStartMemory::home_of(uint64_t hash) const {
  return static_cast<size_t>(hash ^ (hash >> 32)) & (chains_.size() - 1);
}

size_t TableStartMemory::slot_of(uint64_t hash) const {
  assert(!chains_.empty());
  const size_t mask = chains_.size() - 1;
  size_t i = home_of(hash);
  while (chains_[i].first >= 0 && chains_[i].hash != hash) i = (i + 1) & mask;
  return i;
}

void TableStartMemory::grow() {
  std::vector<Chain> old = std::move(chains_);
  size_t size = old.empty() ? 1024 : old.size() * 2;
  while (size < (chain_count_ + tail_hashes_.size()) * 2) size *= 2;
  chains_.assign(size, Chain{});
  for (const Chain& c : old)
    if (c.first >= 0) chains_[slot_of(c.hash)] = c;
}

void TableStartMemory::post(uint64_t hash, int line) {
  if ((chain_count_ + 1) * 2 > chains_.size()) grow();
  Chain& c = chains_[slot_of(hash)];
  const int at = static_cast<int>(postings_.size());
  if (c.first < 0) {
    c = {hash, at, at};
    ++chain_count_;
  } else if (postings_[static_cast<size_t>(c.last)].line == line) {
    return;  // the line has the tail twice
  } else {
    postings_[static_cast<size_t>(c.last)].next = at;
    c.last = at;
  }
  postings_.push_back({line, -1});
}

int TableStartMemory::add(std::string_view text, int64_t end) {
  const int index = static_cast<int>(lines_.size());
  lines_.push_back({std::string(text), end});
  // The line's text ends at its first NUL, as the stream filter reads it.
  text = text.substr(0, text.find('\0'));
  tail_hashes_.clear();
  for (size_t b = 1; b < text.size(); ++b) {
    if (!is_blank(text[b]) || is_blank(text[b - 1])) continue;
    uint64_t h = kTailSeed;
    for (size_t s = b; s > 0 && !is_blank(text[s - 1]) && b - (s - 1) <= kTailLimit; --s) {
      h = hash_left(h, text[s - 1]);
      tail_hashes_.push_back(h);
    }
  }
  // The chains of a line lie far apart in the table: all are asked for
  // before the first is written.
  if ((chain_count_ + tail_hashes_.size()) * 2 > chains_.size()) grow();
  for (uint64_t h : tail_hashes_) __builtin_prefetch(&chains_[home_of(h)]);
  for (uint64_t h : tail_hashes_) post(h, index);
  return index;
}

int TableStartMemory::find(int after, bool use_filter, const std::string& filter) const {
  const bool indexed =
      use_filter && !filter.empty() && filter.size() <= kTailLimit &&
      std::none_of(filter.begin(), filter.end(), [](char c) { return is_blank(c) || c == '\0'; });
  if (indexed) {
    if (chains_.empty()) return -1;
    for (int p = chains_[slot_of(tail_hash(filter))].first; p >= 0;) {
      const Posting& at = postings_[static_cast<size_t>(p)];
      if (at.line > after && line_has_stream(lines_[static_cast<size_t>(at.line)].text, filter))
        return at.line;
      p = at.next;
    }
    return -1;
  }
  for (size_t i = static_cast<size_t>(after + 1); i < lines_.size(); ++i) {
    if (holds_filter(lines_[i].text, use_filter, filter)) return static_cast<int>(i);
  }
  return -1;
}

bool uses_table_start_memory(const CaptureRun& run, const TableStartMemory* memory) {
  const SearchDef& s = run.search;
  return memory != nullptr && s.pre_table_start.empty() && start_scan_of(s).line_limit == 0 &&
         !run.max_start_line_on;
}

bool find_table_start(CaptureRun& run, TableStartMemory* memory) {
  SearchDef& s = run.search;
  const StartScan start = start_scan_of(s);
  const bool remembered = uses_table_start_memory(run, memory);
  if (remembered) memory->prepare(memory_key(run, start.mode, memory->from()));
  int after = -1;
  std::string header;
  for (;;) {
    s.embedded_header_found = false;
    const int result = remembered ? remembered_table_start(run, *memory, start.mode, after)
                                  : scan_table_start(run, start);
    if (result <= 0) return false;
    header = run.cur_line;
    const bool avoided = !s.avoid_header_pattern.empty() &&
                         scan_header_near(run, s.avoid_header_pattern, s.avoid_header_pattern_size);
    run.cur_line = header;
    if (avoided) continue;
    if (!s.embeded_only_header_pattern.empty() &&
        scan_header_near(run, s.embeded_only_header_pattern, s.embeded_only_header_range)) {
      s.embedded_header_found = true;
    }
    run.cur_line = header;
    return true;
  }
}

int scan_header_near(CaptureRun& run, std::string_view pattern, int line_count) {
  const int64_t end = run.report_file.tell();
  run.report_file.rewind();
  read_report_line(run);  // the report's first line is never tested
  run.cur_pattern.assign(pattern);
  bool matched = false;
  int distance = 0;
  while (run.report_file.tell() < end) {
    if (!read_report_line(run)) break;
    if (match_pattern(run) == kMatch) {
      store_captured_variables(run, run.variable_object, kStoreReplace);
      matched = true;
      distance = 0;
    }
    if (matched) ++distance;
  }
  run.report_file.seek(end);
  return matched && distance <= line_count ? 1 : 0;
}

}  // namespace kivra
