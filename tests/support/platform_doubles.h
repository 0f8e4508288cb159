// The tests' own memory blocks and clock, linked in place of the platform's:
// memory that fails when told to and counts its locks, and a clock that can
// be moved on.
#pragma once

#include <cstdint>

#include "platform/os.h"

// The allocFailAt-th allocation and the freeFailAt-th free from now on fail
// (counting from 1; 0 switches the fault off).
void SetBlockFaults(long allocFailAt, long freeFailAt);
// How many locks the block holds now (0 for a block that is not live); every
// lock is given back, so none is held between the program's steps.
unsigned BlockLockCount(BlockHandle block);
// Moves the clock by which leftovers are judged old by the seconds given.
void MoveClock(int64_t seconds);
