/*
 * Turns UTC seconds into local calendar fields through localtime_r, or nothing when that fails.
 */
#include "platform/local_time.h"

#include <ctime>

std::optional<TLocalTime> LocalTimeOf(int64_t utcSeconds) {
  const auto seconds = static_cast<time_t>(utcSeconds);
  std::tm tm{};
  // Seconds that time_t cannot hold also give nothing.
  if (seconds != utcSeconds || ::localtime_r(&seconds, &tm) == nullptr) return std::nullopt;
  // tm counts years from 1900 and months from 0.
  return TLocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
