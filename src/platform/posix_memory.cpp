// Movable memory blocks on POSIX, where memory does not move: a block's
// handle is its start, which holds its lock count; its content follows.
#include <cstdint>
#include <cstdlib>

#include "os.h"

namespace {
struct Block {
  uint64_t locks;  // eight bytes, so the content is aligned for any of the list's fields
};
Block* Of(BlockHandle handle) { return static_cast<Block*>(handle); }
}  // namespace

BlockHandle AllocBlock(size_t size) {
  if (size > SIZE_MAX - sizeof(Block)) return nullptr;
  return calloc(1, sizeof(Block) + size);
}

void* LockBlock(BlockHandle block) {
  if (block == nullptr) return nullptr;
  Of(block)->locks++;
  return Of(block) + 1;
}

void UnlockBlock(BlockHandle block) {
  if (block != nullptr && Of(block)->locks > 0) Of(block)->locks--;
}

bool FreeBlock(BlockHandle block) {
  if (block == nullptr) return false;
  free(block);
  return true;
}
