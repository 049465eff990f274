#pragma once
// Conversions between the system's file times (100 ns since 1601, UTC), UTC seconds since
// 1970 and local DOS date-times.

#include <cstdint>

#include "platform/win32/windows_api.h"

FILETIME FileTimeFromUnix(int64_t seconds);
int64_t UnixFromFileTime(const FILETIME& time);
// The local DOS date-time of a file time; clamped to 1980..2107 as the posix side does.
int32_t LocalDosTime(const FILETIME& time);
// False for a value that names no calendar date-time (30 February, hour 24).
bool FileTimeFromLocalDos(int32_t dosDateTime, FILETIME& result);
