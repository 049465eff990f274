#pragma once
// Calendar date-times (days since 30 December 1899, the time of day as the fraction) and
// their conversion from and to DOS date-times (time in the low 16 bits, date in the high).

#include <cstdint>

using TDateTime = double;

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// Raises EConvertError when the value is no calendar date (e.g. 30 February) or time.
TDateTime FileDateToDateTime(int32_t dosDateTime);
bool TryFileDateToDateTime(int32_t dosDateTime, TDateTime& result);
// Years outside 1980..2107 cannot be expressed and give 0.
int32_t DateTimeToFileDate(TDateTime value);
