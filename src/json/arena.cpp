#include "json/arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kestrin {

namespace {
// Blocks double up to this size; a larger container gets a block of its own size.
constexpr std::size_t kLargestBlock = std::size_t{1} << 18;
constexpr std::size_t kSmallestBlock = 256;
}  // namespace

struct alignas(std::max_align_t) JsonArena::Block {
  Block* older;
};

JsonArena* JsonArena::make(std::size_t first_block) {
  JsonArena* arena = new JsonArena;
  arena->next_block_ = std::clamp(first_block, kSmallestBlock, kLargestBlock);
  return arena;
}

void* JsonArena::take_from_new_block(std::size_t bytes) {
  const std::size_t size = std::max(bytes, next_block_);
  next_block_ = std::min(next_block_ * 2, kLargestBlock);
  Block* block = static_cast<Block*>(::operator new(sizeof(Block) + size));
  block->older = blocks_;
  blocks_ = block;
  char* const start = reinterpret_cast<char*>(block + 1);
  // A container larger than a block keeps the block of the one before for what follows.
  if (size > bytes || next_ == nullptr) {
    next_ = start + bytes;
    end_ = start + size;
  }
  return start;
}

void JsonArena::free_all() noexcept {
  for (Block* block = blocks_; block;) {
    Block* const older = block->older;
    ::operator delete(block);
    block = older;
  }
  delete this;
}

}  // namespace kestrin
