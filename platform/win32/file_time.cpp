/*
 * Converts between system file times in 100 ns ticks since 1601 UTC, Unix seconds and packed local
 * DOS date-times. The DOS side goes through SYSTEMTIME and the local time zone.
 */
#include "platform/win32/file_time.h"

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr int64_t kEpochDifference = 11644473600;

}  // namespace

FILETIME FileTimeFromUnix(int64_t seconds) {
  // Example: 0 seconds becomes 11644473600 × 10000000 = 116444736000000000 ticks, split into high
  // and low words.
  const auto ticks = static_cast<uint64_t>((seconds + kEpochDifference) * kTicksPerSecond);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

int64_t UnixFromFileTime(const FILETIME& time) {
  const uint64_t ticks = static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  // The integer division drops any fraction of a second.
  return static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochDifference;
}

int32_t LocalDosTime(const FILETIME& time) {
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (!FileTimeToSystemTime(&time, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return -1;
  // Years before 1980 become 1980-01-01 00:00:00, and years after 2107 become 2107-12-31 23:59:58,
  // since 29 two-second steps make 58 seconds.
  if (local.wYear < 1980) return static_cast<int32_t>((0u << 9 | 1u << 5 | 1u) << 16);
  if (local.wYear > 2107)
    return static_cast<int32_t>((127u << 9 | 12u << 5 | 31u) << 16 | 23u << 11 | 59u << 5 | 29u);
  // Example: 2024-03-05 14:30:07 packs the date as 44<<9|3<<5|5 = 22629 and the clock as
  // 14<<11|30<<5|3 = 29635; the odd second is lost.
  const uint32_t date = static_cast<uint32_t>(local.wYear - 1980) << 9 |
                        static_cast<uint32_t>(local.wMonth) << 5 | local.wDay;
  const uint32_t clock = static_cast<uint32_t>(local.wHour) << 11 |
                         static_cast<uint32_t>(local.wMinute) << 5 |
                         static_cast<uint32_t>(local.wSecond / 2);
  return static_cast<int32_t>(date << 16 | clock);
}

bool FileTimeFromLocalDos(int32_t dosDateTime, FILETIME& result) {
  const auto value = static_cast<uint32_t>(dosDateTime);
  SYSTEMTIME local = {};
  local.wYear = static_cast<WORD>((value >> 25) + 1980);
  local.wMonth = static_cast<WORD>((value >> 21) & 15);
  local.wDay = static_cast<WORD>((value >> 16) & 31);
  local.wHour = static_cast<WORD>((value >> 11) & 31);
  local.wMinute = static_cast<WORD>((value >> 5) & 63);
  // The two-second count is doubled, which mirrors LocalDosTime.
  local.wSecond = static_cast<WORD>((value & 31) * 2);
  // SystemTimeToFileTime refuses what names no calendar date-time; the local time of that date
  // (with its own daylight saving) then becomes UTC.
  FILETIME check;
  SYSTEMTIME utc;
  // The first conversion only validates the date-time, and check is never read. The local time is
  // then turned into UTC using the daylight saving rule of that date.
  return SystemTimeToFileTime(&local, &check) &&
         TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) &&
         SystemTimeToFileTime(&utc, &result);
}
