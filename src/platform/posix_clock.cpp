/*
 * Reads the wall clock through time(), as whole seconds since 1970.
 */
#include <time.h>

#include "clock.h"

int64_t SecondsNow() { return static_cast<int64_t>(time(nullptr)); }
