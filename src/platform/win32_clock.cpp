/*
 * Gives the system clock's current time in whole seconds since 1970.
 */
#include <windows.h>

#include "clock.h"
#include "win32_filetime.h"

int64_t SecondsNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FromFiletime(now) / 10000000 - kSecondsFrom1601To1970;
}
