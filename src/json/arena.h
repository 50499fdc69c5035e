#pragma once
// Where a read document keeps its containers and texts: the items and members of every array
// and object the reader builds, and the bytes of its strings and keys, are cut in order from
// a few large blocks, and the blocks go back all at once when the last holder goes. One heap
// block per container or string, as the ordinary allocator gives, costs the reader most of
// its time and the tree its headers and rounding.
//
// Every container of a document holds its arena, so a part moved out keeps it alive on its
// own. Copies go to the ordinary heap: a copy never ties a document's arena. A document
// nobody has changed or taken parts from goes back whole, without visiting its values.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kestrin {

class JsonArena {
 public:
  // Enough for every type the tree keeps there.
  static constexpr std::size_t kAlignment = alignof(void*);

  // A new arena whose first block holds about `first_block` bytes; nobody holds it yet.
  static JsonArena* make(std::size_t first_block);

  // `bytes` aligned for any of the tree's types; never gives back null (throws
  // std::bad_alloc as the heap does).
  void* take(std::size_t bytes) {
    const std::size_t skip =
        static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(next_)) & (kAlignment - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes + skip) return take_from_new_block(bytes);
    void* const place = next_ + skip;
    next_ += skip + bytes;
    return place;
  }
  // `bytes` for text, not aligned: cut from the block's far end, so that the tree's types
  // never lose room to alignment after a text.
  char* take_text(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - next_) < bytes) return take_from_new_block(bytes);
    end_ -= bytes;
    return end_;
  }

  void hold() noexcept { holders_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) free_all();
  }

  // The reader hands the holds of the tree it built over in one go: every container and
  // its items' allocator.
  void adopt_tree(std::size_t holds) noexcept {
    tree_holders_ = holds;
    holders_.fetch_add(holds, std::memory_order_relaxed);
  }
  // Something may have been changed, added or taken out: the tree must be visited when it
  // goes.
  void mark_edited() noexcept {
    if (!edited_.load(std::memory_order_relaxed)) edited_.store(true, std::memory_order_relaxed);
  }
  // Called as a container of the tree goes: when nothing was ever changed or taken out, and
  // nobody else holds the arena, the whole tree goes with the blocks (true). Otherwise the
  // caller destroys it value by value.
  bool drop_if_untouched() noexcept;
  // The blocks are zeroed before they go back (the document held secrets).
  void wipe_when_freed() noexcept { wipe_.store(true, std::memory_order_relaxed); }
  // Gives everything back at once, holders or not: for a reading that failed.
  void drop() noexcept { free_all(); }

 private:
  struct Block;

  JsonArena() = default;
  char* take_from_new_block(std::size_t bytes);
  void free_all() noexcept;

  char* next_ = nullptr;
  char* end_ = nullptr;
  Block* blocks_ = nullptr;  // the newest first
  std::size_t next_block_ = 0;
  std::size_t tree_holders_ = 0;
  std::atomic<std::size_t> holders_{0};
  std::atomic<bool> edited_{false};
  std::atomic<bool> wipe_{false};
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

  // For the reader: a hold it has counted already (JsonArena::adopt_tree), which the first
  // copy made of this allocator takes over (a container copies the allocator it is given).
  struct Counted {};

  JsonAllocator() noexcept = default;
  explicit JsonAllocator(JsonArena* arena) noexcept
      : bits_(reinterpret_cast<std::uintptr_t>(arena)) {
    if (arena) arena->hold();
  }
  JsonAllocator(JsonArena* arena, Counted) noexcept
      : bits_(reinterpret_cast<std::uintptr_t>(arena) | kHandOver) {}
  JsonAllocator(const JsonAllocator& other) noexcept : bits_(other.bits_ & ~kHandOver) {
    if (other.bits_ & kHandOver) {
      other.bits_ = 0;
    } else if (JsonArena* const held = arena()) {
      held->hold();
    }
  }
  template <class U>
  JsonAllocator(const JsonAllocator<U>& other) noexcept : JsonAllocator(other.arena()) {}
  // Moving hands the hold over: the container moved from is left empty, on the heap.
  JsonAllocator(JsonAllocator&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  JsonAllocator& operator=(JsonAllocator other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
  }
  ~JsonAllocator() {
    if (JsonArena* const held = arena()) held->release();
  }

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= JsonArena::kAlignment);
    JsonArena* const arena = this->arena();
    if (!arena) return std::allocator<T>().allocate(n);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena->take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!arena()) std::allocator<T>().deallocate(p, n);  // an arena's blocks go all at once
  }
  // As the standard allocator does; a friend of the tree's types, so that the reader can
  // place what it built (JsonValue's own constructors for that are private).
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  // A copy of a container lives on the heap, whatever the original's arena.
  JsonAllocator select_on_container_copy_construction() const noexcept { return {}; }

  JsonArena* arena() const noexcept { return reinterpret_cast<JsonArena*>(bits_ & ~kHandOver); }
  template <class U>
  friend bool operator==(const JsonAllocator& a, const JsonAllocator<U>& b) noexcept {
    return a.arena() == b.arena();
  }

 private:
  static constexpr std::uintptr_t kHandOver = 1;  // arenas are aligned: the pointer's low bit
  mutable std::uintptr_t bits_ = 0;               // the arena, and kHandOver
};

}  // namespace kestrin
