// The clock by which leftovers of ended runs are judged old: seconds since
// 1970, in a file of its own so that the tests can move it.
#pragma once

#include <cstdint>

int64_t SecondsNow();
