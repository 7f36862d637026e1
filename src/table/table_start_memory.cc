/*
 * Keeps matched lines in report order and finds the first of them that holds a filter. add copies
 * a line into block storage and posts its index under a hash of its word tails; find hashes the
 * filter the same way and walks that one chain, or tests the lines in turn when the index cannot
 * serve the filter. Indexes only rise, so chains stay ascending and the first hit is the earliest
 * line. prepare must come first, since it sets where reading starts.
 */
#include "table/table_start_memory.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "pattern/scanner.h"

namespace kivra {
namespace {

constexpr size_t kBlockSize = size_t{64} << 10;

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

// Tails whose keys are equal share a chain: every line taken from one is
// tested against the filter.
uint32_t key_of(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

// Walks from the right as add does, so that equal text gets an equal key: for "ab", 'b' is hashed
// first and then 'a'.
uint32_t tail_key(std::string_view text) {
  uint64_t h = kTailSeed;
  for (size_t i = text.size(); i > 0; --i) h = hash_left(h, text[i - 1]);
  return key_of(h);
}

bool holds_filter(std::string_view line, bool use_filter, std::string_view filter) {
  return !use_filter || line_has_stream(line, filter);
}

}  // namespace

void TableStartMemory::prepare(const std::string& key) {
  if (key == key_) return;
  key_ = key;
  lines_.clear();
  blocks_.clear();
  // With no room left, the next keep opens a block before it touches blocks_.back(), which is gone
  // here.
  block_size_ = block_used_ = 0;
  chains_.clear();
  chain_count_ = 0;
  postings_.clear();
  posting_count_ = 0;
  scanned_to = from_;
  complete = false;
  end_result = -1;
  end_line.clear();
}

std::string_view TableStartMemory::keep(std::string_view text) {
  if (text.empty()) return {};
  // The rest of the old block stays unused: with 100 bytes left, a 101-byte text opens a new block
  // of 65536. Earlier views stay valid, because growing blocks_ moves the pointers and not the
  // characters.
  if (text.size() > block_size_ - block_used_) {
    block_size_ = std::max(kBlockSize, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size_));
    block_used_ = 0;
  }
  char* at = blocks_.back().get() + block_used_;
  std::memcpy(at, text.data(), text.size());
  block_used_ += text.size();
  return {at, text.size()};
}

TableStartMemory::Posting& TableStartMemory::posting(int32_t p) {
  return postings_[static_cast<size_t>(p) >> kChunkBits][p & ((1 << kChunkBits) - 1)];
}

const TableStartMemory::Posting& TableStartMemory::posting(int32_t p) const {
  return postings_[static_cast<size_t>(p) >> kChunkBits][p & ((1 << kChunkBits) - 1)];
}

int32_t TableStartMemory::new_posting(int line) {
  if ((posting_count_ & ((1 << kChunkBits) - 1)) == 0)
    postings_.push_back(std::make_unique_for_overwrite<Posting[]>(size_t{1} << kChunkBits));
  const int32_t at = posting_count_++;
  posting(at) = {line, -1};
  return at;
}

size_t TableStartMemory::slot_of(uint32_t key) const {
  assert(!chains_.empty());
  const size_t mask = chains_.size() - 1;
  size_t i = key & mask;
  while (chains_[i].first >= 0 && chains_[i].key != key) i = (i + 1) & mask;
  return i;
}

void TableStartMemory::reserve_chains(size_t more) {
  // At most three quarters of the slots are taken.
  const size_t wanted = chain_count_ + more;
  // A free slot must remain, or slot_of would loop forever on an absent key. 1024 slots serve up
  // to 768 chains; at 769 the table doubles, and each chain is placed anew because the mask
  // changes.
  if (wanted * 4 <= chains_.size() * 3) return;
  size_t size = chains_.empty() ? 1024 : chains_.size() * 2;
  while (wanted * 4 > size * 3) size *= 2;
  std::vector<Chain> old = std::move(chains_);
  chains_.assign(size, Chain{});
  for (const Chain& c : old)
    if (c.first >= 0) chains_[slot_of(c.key)] = c;
}

void TableStartMemory::post(uint32_t key, int line) {
  Chain& c = chains_[slot_of(key)];
  if (c.first < 0) {
    c = {key, line, -1};
    ++chain_count_;
    return;
  }
  const int32_t last_line = c.last < 0 ? c.first : posting(c.last).line;
  if (last_line == line) return;  // the line has the tail twice
  if (c.last < 0) {
    const int32_t head = new_posting(c.first);
    c.first = head;
    c.last = head;
  }
  const int32_t at = new_posting(line);
  posting(c.last).next = at;
  c.last = at;
}

int TableStartMemory::add(std::string_view text, int64_t end) {
  const int index = static_cast<int>(lines_.size());
  lines_.push_back({keep(text), end});
  // The line's text ends at its first NUL, as the stream filter reads it.
  text = text.substr(0, text.find('\0'));
  tail_keys_.clear();
  for (size_t b = 1; b < text.size(); ++b) {
    // A word is taken at the blank that ends it, so "ab cd" yields the tails "b" and "ab" but
    // nothing for "cd".
    if (!is_blank(text[b]) || is_blank(text[b - 1])) continue;
    uint64_t h = kTailSeed;
    for (size_t s = b; s > 0 && !is_blank(text[s - 1]) && b - (s - 1) <= kTailLimit; --s) {
      h = hash_left(h, text[s - 1]);
      tail_keys_.push_back(key_of(h));
    }
  }
  // The chains of a line lie far apart in the table: all are asked for
  // before the first is written.
  reserve_chains(tail_keys_.size());
  // While no tail has been posted the table may be empty and the mask wraps around, but then
  // tail_keys_ is empty too and neither loop uses it.
  const size_t mask = chains_.size() - 1;
  for (uint32_t k : tail_keys_) __builtin_prefetch(&chains_[k & mask]);
  for (uint32_t k : tail_keys_) post(k, index);
  return index;
}

int TableStartMemory::first_in_chain(const Chain& c, int after, std::string_view filter) const {
  if (c.last < 0) {
    const bool holds = c.first > after && line_has_stream(line(c.first).text, filter);
    return holds ? c.first : -1;
  }
  for (int32_t p = c.first; p >= 0;) {
    const Posting& at = posting(p);
    if (at.line > after && line_has_stream(line(at.line).text, filter)) return at.line;
    p = at.next;
  }
  return -1;
}

int TableStartMemory::find(int after, bool use_filter, std::string_view filter) const {
  // The index can answer only for filters that could be a stored tail: one of 64 characters is
  // looked up, one of 65 or with a blank inside is tested line by line.
  const bool indexed =
      use_filter && !filter.empty() && filter.size() <= kTailLimit &&
      std::none_of(filter.begin(), filter.end(), [](char c) { return is_blank(c) || c == '\0'; });
  if (indexed) {
    if (chains_.empty()) return -1;
    const Chain& c = chains_[slot_of(tail_key(filter))];
    return c.first < 0 ? -1 : first_in_chain(c, after, filter);
  }
  for (size_t i = static_cast<size_t>(after + 1); i < lines_.size(); ++i) {
    if (holds_filter(lines_[i].text, use_filter, filter)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kivra
