// XXH3 from the xxHash header, whose whole code it carries: the same code on
// every platform, compiled into the program.
#define XXH_INLINE_ALL
#include "checksum.h"

#include <xxhash.h>

namespace {
thread_local XXH3_state_t state;
}  // namespace

void StartChecksum() { XXH3_64bits_reset(&state); }

void AddToChecksum(const void* data, size_t size) { XXH3_64bits_update(&state, data, size); }

uint64_t FinishChecksum() { return XXH3_64bits_digest(&state); }
