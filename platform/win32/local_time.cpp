// The system's own time-zone rules, the daylight-saving of the moment's own year included.

#include "platform/local_time.h"

#include "platform/win32/file_time.h"

std::optional<TLocalTime> LocalTimeOf(int64_t utcSeconds) {
  // Before 1601 no file time names the moment; past 30827 no calendar does.
  if (utcSeconds < -11644473600LL || utcSeconds > 910692730085LL) return std::nullopt;
  const FILETIME fileTime = FileTimeFromUnix(utcSeconds);
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&fileTime, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return std::nullopt;
  return TLocalTime{local.wYear, local.wMonth,  local.wDay,
                    local.wHour, local.wMinute, local.wSecond};
}
