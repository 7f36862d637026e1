#include "host/object_file_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <system_error>

namespace kivra::objfile {
namespace {

// Blocks double from the first size to the largest: a specification file
// takes one small block, a large load's output hundreds of large ones. The
// largest is kept small because the block in use and the one touched ahead
// are resident before they are filled: with blocks of 8 MB a load of 10 MB
// peaked at 5.8 times its output file, with 1 MB at 3.7 times.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{1} << 20;
// From this size on, the next block's pages are touched ahead.
constexpr size_t kTouchedFrom = size_t{1} << 20;

// Writes a byte into every page: the block is not in use yet, so the bytes
// are the zeros they were.
void touch_pages(char* start, size_t size) {
  constexpr size_t kPage = 4096;
  for (size_t i = 0; i < size; i += kPage) static_cast<volatile char*>(start)[i] = 0;
}

// A mapping of its own for each block, so that the close gives the memory
// back to the system at once. (Huge pages were tried: on a virtual machine
// the first touch of a fresh 2 MB page cost more than the 512 small faults.)
char* map_block(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace

Arena::~Arena() {
  if (toucher_.joinable()) {
    {
      std::lock_guard lock(touch_mutex_);
      stopping_ = true;
    }
    touch_wake_.notify_one();
    toucher_.join();
  }
  if (spare_.start != nullptr) ::munmap(spare_.start, spare_.size);
  while (large_ != nullptr) release_large(large_ + 1);
  for (const Block& b : blocks_) ::munmap(b.start, b.size);
}

void* Arena::allocate_large(size_t n) {
  if (n > static_cast<size_t>(-1) - sizeof(Large)) throw std::bad_alloc();
  Large* piece = static_cast<Large*>(::operator new(sizeof(Large) + n));
  piece->previous = nullptr;
  piece->next = large_;
  if (large_ != nullptr) large_->previous = piece;
  large_ = piece;
  return piece + 1;
}

void Arena::release_large(void* p) {
  Large* piece = static_cast<Large*>(p) - 1;
  (piece->previous != nullptr ? piece->previous->next : large_) = piece->next;
  if (piece->next != nullptr) piece->next->previous = piece->previous;
  ::operator delete(piece);
}

void Arena::add_block() {
  // Room first, so that a block mapped is never lost.
  if (blocks_.size() == blocks_.capacity())
    blocks_.reserve(std::max<size_t>(8, 2 * blocks_.size()));
  wait_for_spare();
  Block block = spare_;
  spare_ = Block{nullptr, 0};
  if (block.start == nullptr) {
    block.size = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLargestBlock);
    block.start = map_block(block.size);
  }
  blocks_.push_back(block);
  reserved_ += block.size;
  next_ = block.start;
  end_ = block.start + block.size;
  if (block.size >= kTouchedFrom) prepare_spare();
}

void Arena::prepare_spare() {
  const size_t size = std::min(2 * blocks_.back().size, kLargestBlock);
  try {
    spare_ = Block{map_block(size), size};
    if (!toucher_.joinable()) toucher_ = std::thread(&Arena::touch_blocks, this);
  } catch (const std::bad_alloc&) {
    // No block to spare now: the next add_block maps its own, or says why not.
    return;
  } catch (const std::system_error&) {
    // No thread to be had: the block's pages are touched where they are used.
    return;
  }
  {
    std::lock_guard lock(touch_mutex_);
    to_touch_ = spare_;
  }
  touch_wake_.notify_one();
}

void Arena::wait_for_spare() {
  if (!toucher_.joinable()) return;
  std::unique_lock lock(touch_mutex_);
  touch_done_.wait(lock, [this] { return to_touch_.start == nullptr; });
}

void Arena::touch_blocks() {
  std::unique_lock lock(touch_mutex_);
  for (;;) {
    touch_wake_.wait(lock, [this] { return to_touch_.start != nullptr || stopping_; });
    if (stopping_) return;
    const Block block = to_touch_;
    lock.unlock();
    touch_pages(block.start, block.size);
    lock.lock();
    to_touch_ = Block{nullptr, 0};
    touch_done_.notify_one();
  }
}

}  // namespace kivra::objfile
