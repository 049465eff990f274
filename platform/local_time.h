#pragma once
// A moment given in UTC seconds since 1970 as the calendar of this process's time zone shows
// it: what a listing prints for a time that is restored exactly.

#include <cstdint>
#include <optional>

struct TLocalTime {
  int Year = 0;
  int Month = 0;  // 1..12
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// Nothing where the system cannot express the moment.
std::optional<TLocalTime> LocalTimeOf(int64_t utcSeconds);
