#pragma once
// Where a read document keeps its containers: the items and members of every array and
// object the reader builds are cut in order from a few large blocks, and the blocks go back
// all at once when the last container cut from them goes. One heap block per container, as
// the ordinary allocator gives, costs the reader a fifth of its time and the tree its
// headers and rounding.
//
// Every container holds the arena it came from, so a part moved out of a document keeps it
// alive on its own. Copies go to the ordinary heap: a copy never ties a document's arena.

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace kestrin {

class JsonArena {
 public:
  // A new arena whose first block holds about `first_block` bytes; nobody holds it yet.
  static JsonArena* make(std::size_t first_block);

  // `bytes` aligned for any of the tree's types; never gives back null (throws
  // std::bad_alloc as the heap does).
  void* take(std::size_t bytes) {
    bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes) return take_from_new_block(bytes);
    void* const place = next_;
    next_ += bytes;
    return place;
  }

  void hold() noexcept { holders_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) free_all();
  }

 private:
  static constexpr std::size_t kAlignment = alignof(std::max_align_t);
  struct Block;

  JsonArena() = default;
  void* take_from_new_block(std::size_t bytes);
  void free_all() noexcept;

  char* next_ = nullptr;
  char* end_ = nullptr;
  Block* blocks_ = nullptr;  // the newest first
  std::size_t next_block_ = 0;
  std::atomic<std::size_t> holders_{0};
};

// The allocator of JsonValue's containers: cuts from an arena when it has one, and takes
// from the ordinary heap when made without (a container built by the program itself).
template <class T>
class JsonAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  JsonAllocator() noexcept = default;
  explicit JsonAllocator(JsonArena* arena) noexcept : arena_(arena) {
    if (arena_) arena_->hold();
  }
  JsonAllocator(const JsonAllocator& other) noexcept : JsonAllocator(other.arena_) {}
  template <class U>
  JsonAllocator(const JsonAllocator<U>& other) noexcept : JsonAllocator(other.arena()) {}
  // Moving hands the hold over: the container moved from is left empty, on the heap.
  JsonAllocator(JsonAllocator&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
  JsonAllocator& operator=(JsonAllocator other) noexcept {
    std::swap(arena_, other.arena_);
    return *this;
  }
  ~JsonAllocator() {
    if (arena_) arena_->release();
  }

  T* allocate(std::size_t n) {
    if (!arena_) return std::allocator<T>().allocate(n);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena_->take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!arena_) std::allocator<T>().deallocate(p, n);  // an arena's blocks go all at once
  }

  // A copy of a container lives on the heap, whatever the original's arena.
  JsonAllocator select_on_container_copy_construction() const noexcept { return {}; }

  JsonArena* arena() const noexcept { return arena_; }
  template <class U>
  friend bool operator==(const JsonAllocator& a, const JsonAllocator<U>& b) noexcept {
    return a.arena() == b.arena();
  }

 private:
  JsonArena* arena_ = nullptr;
};

}  // namespace kestrin
