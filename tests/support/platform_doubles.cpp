/*
 * Memory blocks and a clock that the tests link in place of the platform's. Each block is one
 * calloc'd area: a Block header holding its lock count, followed by the content. The set of live
 * handles, kept under the mutex, makes lock, unlock, count and free ignore a handle that was never
 * allocated or is already freed. SetBlockFaults arms two countdowns that make one chosen
 * allocation or free fail, and SecondsNow is real time plus the shift MoveClock sets.
 */
#include "platform_doubles.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/clock.h"

namespace {
// A block: its lock count, then its content.
struct Block {
  uint64_t locks;
};
std::mutex mutex;
std::set<BlockHandle> live;  // guarded by mutex
std::atomic<long> allocCountdown{0};
std::atomic<long> freeCountdown{0};
std::atomic<int64_t> clockMoved{0};

// Counts one event down; true exactly when the count reaches zero.
bool CountDown(std::atomic<long>& countdown) {
  // The count only moves down while it is above zero, and each caller takes exactly one step. With
  // the count set to 2, the first call goes 2→1 and returns false, the second goes 1→0 and returns
  // true, and later calls return false.
  long current = countdown.load();
  while (current > 0)
    if (countdown.compare_exchange_weak(current, current - 1)) return current == 1;
  return false;
}

Block* Live(BlockHandle handle) {
  std::lock_guard<std::mutex> guard(mutex);
  return live.count(handle) != 0 ? static_cast<Block*>(handle) : nullptr;
}
}  // namespace

void SetBlockFaults(long allocFailAt, long freeFailAt) {
  allocCountdown = allocFailAt > 0 ? allocFailAt : 0;
  freeCountdown = freeFailAt > 0 ? freeFailAt : 0;
}

BlockHandle AllocBlock(size_t size) {
  if (CountDown(allocCountdown)) return nullptr;
  void* block = calloc(1, sizeof(Block) + size);
  std::lock_guard<std::mutex> guard(mutex);
  if (block != nullptr) live.insert(block);
  return block;
}

void* LockBlock(BlockHandle handle) {
  Block* block = Live(handle);
  if (block == nullptr) return nullptr;
  block->locks++;
  // The content starts right after the header.
  return block + 1;
}

void UnlockBlock(BlockHandle handle) {
  Block* block = Live(handle);
  if (block != nullptr && block->locks > 0) block->locks--;
}

unsigned BlockLockCount(BlockHandle handle) {
  Block* block = Live(handle);
  return block == nullptr ? 0 : static_cast<unsigned>(block->locks);
}

bool FreeBlock(BlockHandle handle) {
  // The fault uses up the call before the handle is checked, so a free that is made to fail leaves
  // the block live.
  if (CountDown(freeCountdown)) return false;
  std::lock_guard<std::mutex> guard(mutex);
  if (live.erase(handle) == 0) return false;
  free(handle);
  return true;
}

// The shift replaces any earlier one rather than adding to it.
void MoveClock(int64_t seconds) { clockMoved = seconds; }

int64_t SecondsNow() { return static_cast<int64_t>(time(nullptr)) + clockMoved; }
