#include "host/object_file_arena.h"

#include <sys/mman.h>

#include <algorithm>

namespace kivra::objfile {
namespace {

// Blocks double from the first size to the largest: a specification file
// takes one small block, a large load's output a few dozen large ones.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{8} << 20;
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

void Arena::add_block(size_t n) {
  size_t size = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLargestBlock);
  size = std::max(size, n);
  // Room first, so that a block mapped is never lost.
  if (blocks_.size() == blocks_.capacity())
    blocks_.reserve(std::max<size_t>(8, 2 * blocks_.size()));
  char* start = map_block(size);
  blocks_.push_back(Block{start, size});
  reserved_ += size;
  next_ = start;
  end_ = start + size;
}

}  // namespace kivra::objfile
