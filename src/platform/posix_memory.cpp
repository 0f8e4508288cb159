// Movable memory blocks on POSIX, where memory does not move: a block's
// handle is its address, which locking hands out as it is.
#include <cstdlib>

#include "os.h"

BlockHandle AllocBlock(size_t size) { return calloc(1, size > 0 ? size : 1); }

void* LockBlock(BlockHandle block) { return block; }

void UnlockBlock(BlockHandle) {}

bool FreeBlock(BlockHandle block) {
  if (block == nullptr) return false;
  free(block);
  return true;
}
