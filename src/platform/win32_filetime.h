// FILETIME, the system's 64-bit count of 100 ns in two halves, and the
// program's FileTime.
#pragma once

#include <windows.h>

#include "os.h"

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

inline FILETIME ToFiletime(FileTime value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(static_cast<uint64_t>(value) >> 32)};
}

inline FileTime FromFiletime(const FILETIME& value) {
  return static_cast<FileTime>((static_cast<uint64_t>(value.dwHighDateTime) << 32) | value.dwLowDateTime);
}
