#include "json/arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/secret_text.h"

namespace kestrin {

namespace {
// Blocks double up to this size; a larger container gets a block of its own size.
constexpr std::size_t kLargestBlock = std::size_t{1} << 18;
constexpr std::size_t kSmallestBlock = 256;
}  // namespace

struct alignas(std::max_align_t) JsonArena::Block {
  Block* older;
  std::size_t size;
};

JsonArena* JsonArena::make(std::size_t first_block) {
  JsonArena* arena = new JsonArena;
  arena->next_block_ = std::clamp(first_block, kSmallestBlock, kLargestBlock);
  return arena;
}

char* JsonArena::take_from_new_block(std::size_t bytes) {
  // The largest blocks come from mmap, in whole pages: a block and the heap's own header
  // fill them exactly.
  const std::size_t usual = next_block_ == kLargestBlock ? kLargestBlock - 64 : next_block_;
  const std::size_t size = std::max(bytes, usual);
  next_block_ = std::min(next_block_ * 2, kLargestBlock);
  Block* block = static_cast<Block*>(::operator new(sizeof(Block) + size));
  block->older = blocks_;
  block->size = size;
  blocks_ = block;
  char* const start = reinterpret_cast<char*>(block + 1);
  // A container larger than a block keeps the block of the one before for what follows.
  if (size > bytes || next_ == nullptr) {
    next_ = start + bytes;
    end_ = start + size;
  }
  return start;
}

bool JsonArena::drop_if_untouched() noexcept {
  if (edited_.load(std::memory_order_relaxed)) return false;
  if (holders_.load(std::memory_order_acquire) == tree_holders_) {
    free_all();
    return true;
  }
  // Someone else holds it too (a copy of an allocator): from now on value by value, so that
  // a part of the tree never takes the rest with it.
  mark_edited();
  return false;
}

void JsonArena::free_all() noexcept {
  const bool wipe = wipe_.load(std::memory_order_acquire);
  for (Block* block = blocks_; block;) {
    Block* const older = block->older;
    if (wipe) wipe_bytes(block + 1, block->size);
    ::operator delete(block);
    block = older;
  }
  delete this;
}

}  // namespace kestrin
