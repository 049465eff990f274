#pragma once
// Minimum, maximum and whole percentages, as the progress reports and orderings use them.

#include <cstdint>

int64_t Min(int64_t a, int64_t b);
int64_t Max(int64_t a, int64_t b);
// part * 100 / whole rounded half to even, at most 100; 0 when whole <= 0. A negative part
// gives a negative percentage.
int32_t PercentOf(int32_t whole, int32_t part);
int32_t PercentOf64(int64_t whole, int64_t part);
