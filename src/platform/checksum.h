// The checksum that a copy is checked against once it is on the disk: 64
// bits of XXH3 over the file's content, taken as the source is read for the
// copy and again as the copy is read back. One at a time on each thread.
#pragma once

#include <cstddef>
#include <cstdint>

void StartChecksum();
void AddToChecksum(const void* data, size_t size);
uint64_t FinishChecksum();
