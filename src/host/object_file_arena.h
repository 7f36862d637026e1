// The storage of a working copy: its objects, their slot arrays, slot
// indexes and long texts are carved out of large blocks, so that a load of a
// million slots costs no allocation of its own per object or slot, and the
// close gives the memory back block by block without visiting the objects.
// Pieces too large for the blocks come from the heap, and the arena frees
// those that are left when it goes, too: nothing taken from an arena
// outlives it, and nothing needs to be given back before it goes. Internal to the object-file library.
#ifndef KIVRA_HOST_OBJECT_FILE_ARENA_H_
#define KIVRA_HOST_OBJECT_FILE_ARENA_H_

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kivra::objfile {

// Thread-safety: used by one thread at a time, as the working copy it serves.
// Once its blocks are large, a thread of its own touches the pages of the
// next block before the block is used (a first touch costs a page fault):
// that thread writes only into that block, and the block is used only once
// the thread says it is done with it. The thread lives as long as the arena,
// waiting between blocks.
class Arena {
 public:
  // Pieces up to this size come from the blocks; larger ones from the heap.
  static constexpr size_t kSmallMax = 4096;

  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `n` bytes aligned for any object; throws std::bad_alloc when no memory is left.
  void* allocate(size_t n) {
    if (!keeps(n)) return allocate_large(n);
    const size_t c = size_class(n);
    if (void* p = free_[c]) {
      free_[c] = *static_cast<void**>(p);
      return p;
    }
    const size_t size = c * kGrain;
    if (static_cast<size_t>(end_ - next_) < size) add_block();
    void* p = next_;
    next_ += size;
    return p;
  }
  // Gives back a piece that allocate(n) gave, for reuse by pieces of its size.
  void release(void* p, size_t n) {
    if (p == nullptr) return;
    if (!keeps(n)) {
      release_large(p);
      return;
    }
    if (closing_) return;  // the blocks go whole
    const size_t c = size_class(n);
    *static_cast<void**>(p) = free_[c];
    free_[c] = p;
  }
  // Whether a piece of `n` bytes comes from the blocks (else from the heap).
  // Under the sanitizers every piece is an allocation of its own, so that
  // overruns and uses after release are caught.
  static constexpr bool keeps(size_t n) { return !kPassThrough && n <= kSmallMax; }
  // From now on small pieces given back are not kept: the arena is about to
  // go with all its blocks, so the memory of the pieces need not be touched.
  void start_closing() { closing_ = true; }

  // Bytes of blocks taken from the system (for tests).
  size_t reserved_bytes() const { return reserved_; }

 private:
#if defined(KIVRA_SANITIZED)
  static constexpr bool kPassThrough = true;
#else
  static constexpr bool kPassThrough = false;
#endif
  static constexpr size_t kGrain = 16;
  static constexpr size_t size_class(size_t n) { return n == 0 ? 1 : (n + kGrain - 1) / kGrain; }
  // Starts a new block (with room for any small piece).
  void add_block();
  // Maps the block after the latest one and starts touching its pages.
  void prepare_spare();
  // Waits until the toucher has done with spare_.
  void wait_for_spare();
  void touch_blocks();  // the toucher's loop
  // A piece of its own on the heap, behind a header that links it into the
  // list of such pieces.
  void* allocate_large(size_t n);
  void release_large(void* p);

  struct Large {
    Large* previous;
    Large* next;
  };
  static_assert(sizeof(Large) % 16 == 0, "the header keeps the alignment of the piece after it");

  struct Block {
    char* start;
    size_t size;
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t reserved_ = 0;
  bool closing_ = false;
  Block spare_{nullptr, 0};  // the next block, mapped ahead
  std::thread toucher_;      // touches the pages of spare_
  std::mutex touch_mutex_;
  std::condition_variable touch_wake_;  // the toucher waits for a block, or the end
  std::condition_variable touch_done_;  // add_block waits for the toucher
  Block to_touch_{nullptr, 0};          // guarded by touch_mutex_: the block being touched
  bool stopping_ = false;               // guarded by touch_mutex_
  Large* large_ = nullptr;              // the heap pieces not given back yet
  std::array<void*, kSmallMax / kGrain + 1> free_{};
};

// A standard allocator over an arena; without one (the default) it is the
// heap's. Containers that share an arena move and swap their storage freely;
// a copy of a container starts on the heap.
template <class T>
struct ArenaAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  ArenaAllocator() = default;
  explicit ArenaAllocator(Arena* a) : arena(a) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}  // NOLINT: implicit

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    return static_cast<T*>(arena ? arena->allocate(bytes) : ::operator new(bytes));
  }
  void deallocate(T* p, size_t n) {
    if (arena) {
      arena->release(p, n * sizeof(T));
    } else {
      ::operator delete(p);
    }
  }
  ArenaAllocator select_on_container_copy_construction() const { return ArenaAllocator(); }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena == other.arena;
  }

  Arena* arena = nullptr;
};

// A `T` made in `arena`, or on the heap when `arena` is null; destroy_in
// undoes it with the same arena.
template <class T, class... Args>
T* make_in(Arena* arena, Args&&... args) {
  void* p = arena ? arena->allocate(sizeof(T)) : ::operator new(sizeof(T));
  try {
    return new (p) T(std::forward<Args>(args)...);
  } catch (...) {
    if (arena) {
      arena->release(p, sizeof(T));
    } else {
      ::operator delete(p);
    }
    throw;
  }
}
template <class T>
void destroy_in(Arena* arena, T* object) {
  if (object == nullptr) return;
  object->~T();
  if (arena) {
    arena->release(object, sizeof(T));
  } else {
    ::operator delete(object);
  }
}

}  // namespace kivra::objfile

#endif  // KIVRA_HOST_OBJECT_FILE_ARENA_H_
