/*
 * Splits a packed DOS date-time into its six fields, clamps each one, and repacks only when some
 * field had to change.
 */
#include "support/dos_date_time.h"

#include <algorithm>

namespace {

// Clamps value into [low, high] and notes whether it had to.
uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high, bool& changed) {
  const uint32_t result = std::clamp(value, low, high);
  changed = changed || result != value;
  return result;
}

}  // namespace

uint32_t ValidDosDateTime(uint32_t value) {
  bool changed = false;
  // Seconds are stored halved: a field of 31 gives 62, which clamps to 59 and repacks as 29, that
  // is 58 seconds.
  const uint32_t seconds = Clamp((value & 31) * 2, 0, 59, changed);
  const uint32_t minute = Clamp((value >> 5) & 63, 0, 59, changed);
  const uint32_t hour = Clamp((value >> 11) & 31, 0, 23, changed);
  const uint32_t day = Clamp((value >> 16) & 31, 1, 31, changed);
  const uint32_t month = Clamp((value >> 21) & 15, 1, 12, changed);
  // The top seven bits give 0 to 127, so stored years 2100 to 2107 clamp to 2099.
  const uint32_t year = Clamp((value >> 25) + 1980, 1980, 2099, changed);
  if (!changed) return value;
  const uint32_t date = day + month * 32 + (year - 1980) * 512;
  const uint32_t time = seconds / 2 + minute * 32 + hour * 2048;
  return date << 16 | time;
}
