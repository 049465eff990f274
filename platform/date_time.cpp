/*
 * Converts between calendar dates and TDateTime values, which count days from 30 December 1899
 * with the time of day as the fraction, and between those values and packed DOS date-times. Dates
 * become day numbers through March-based era arithmetic, and the epoch's day number is subtracted;
 * decoding adds it back and inverts the arithmetic. The DOS conversions split the packed fields
 * and pass them through the encode functions, or decode a value and pack its fields.
 */
#include "platform/date_time.h"

#include <algorithm>
#include <cmath>

#include "platform/platform_errors.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1 March of year 0.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as months of the year before, so a leap day falls at the end of the
  // counted year.
  year -= month <= 2;
  // Floor division for negative years: 400-year eras of 146097 days each.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Days before the month in a year that starts in March: March (index 0) gives 0, April (index 1)
  // gives (153 + 2) / 5 = 31.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

// Day 0 of TDateTime: 30 December 1899.
constexpr int64_t kDelphiEpoch = DaysFromCivil(1899, 12, 30);

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Removes the era's leap days before dividing by 365, so the last day of a leap year stays in
  // that year.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  // Indices 10 and 11 are January and February, which belong to the next civil year; the month <=
  // 2 term adds that year back.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  // For example, 31 December 1899 gives 1 and 30 December 1899 gives 0.
  result = static_cast<double>(DaysFromCivil(year, month, day) - kDelphiEpoch);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    return false;
  // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  result = ((hour * 60 + minute) * 60 + second) * 1000.0 + millisecond;
  result /= kMillisecondsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, millisecond, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // trunc rounds toward zero, so for a negative value the date is the day nearer the epoch;
  // DecodeTime takes the fraction's magnitude.
  CivilFromDays(static_cast<int64_t>(std::trunc(value)) + kDelphiEpoch, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  const double fraction = std::fabs(value - std::trunc(value));
  // A fraction just below 1 rounds to 86400000 ms; the clamp turns that into 23:59:59.999.
  auto ms = static_cast<int64_t>(std::llround(fraction * kMillisecondsPerDay));
  // Rounding must not carry into the next day.
  ms = std::min<int64_t>(ms, static_cast<int64_t>(kMillisecondsPerDay) - 1);
  millisecond = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60000 % 60);
  hour = static_cast<int>(ms / 3600000);
}

bool TryFileDateToDateTime(int32_t dosDateTime, TDateTime& result) {
  const auto value = static_cast<uint32_t>(dosDateTime);
  // Date: years since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4. Time: hour in 11 to
  // 15, minute in 5 to 10, and seconds halved in 0 to 4.
  const uint32_t date = value >> 16;
  const uint32_t time = value & 0xFFFF;
  TDateTime day;
  TDateTime clock;
  if (!TryEncodeDate(static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 15),
                     static_cast<int>(date & 31), day))
    return false;
  // A stored seconds field of 30 gives 60 seconds, which TryEncodeTime refuses.
  if (!TryEncodeTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                     static_cast<int>((time & 31) * 2), 0, clock))
    return false;
  result = day + clock;
  return true;
}

TDateTime FileDateToDateTime(int32_t dosDateTime) {
  const auto value = static_cast<uint32_t>(dosDateTime);
  const uint32_t date = value >> 16;
  const uint32_t time = value & 0xFFFF;
  return EncodeDate(static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 15),
                    static_cast<int>(date & 31)) +
         EncodeTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                    static_cast<int>((time & 31) * 2), 0);
}

int32_t DateTimeToFileDate(TDateTime value) {
  int year, month, day, hour, minute, second, millisecond;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, millisecond);
  // Seven bits of year hold 1980 to 1980 + 127 = 2107.
  if (year < 1980 || year > 2107) return 0;
  const uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  // Halving drops an odd second, so 10:15:07 is stored as 10:15:06.
  const uint32_t time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
  return static_cast<int32_t>(date << 16 | time);
}
