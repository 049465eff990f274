/*
 * Tests two conversions. The first is between calendar dates and day counts whose day 0 is 30
 * December 1899. The second is between packed DOS date-time words and those day counts. Impossible
 * dates or times throw EConvertError, and the Try variant reports them as false instead.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include "platform/platform_errors.h"

namespace {

// Packs a DOS date-time word. The high half holds years since 1980 in bits 9 and up, the month in
// bits 5 to 8 and the day in bits 0 to 4. The low half holds the hour, the minute and the second
// halved. Example: Dos(1980, 1, 1, 0, 0, 0) gives (1 << 5 | 1) << 16 = 0x00210000.
uint32_t Dos(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
             uint32_t second) {
  return ((year - 1980) << 9 | month << 5 | day) << 16 | (hour << 11 | minute << 5 | second / 2);
}

TEST(DosDateConversion, CalendarDaysCountFromThirtiethDecember1899) {
  struct Case {
    int year, month, day;
    double expected;
  };
  // Day 2 is 1 January 1900, since 30 and 31 December come first. 2000-02-29 gives 36526 + 31 + 28
  // = 36585.
  const Case cases[] = {{1899, 12, 30, 0},   {1900, 1, 1, 2},      {1980, 1, 1, 29221},
                        {2000, 1, 1, 36526}, {2000, 2, 29, 36585}, {2099, 12, 31, 73050}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month;
    int y, m, d;
    DecodeDate(c.expected, y, m, d);
    // Packing the date as yyyymmdd checks all three parts at once, and a failure shows the whole
    // date.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
  }
}

TEST(DosDateConversion, ImpossibleDatesAndTimesRaise) {
  struct Case {
    int year, month, day;
  };
  // The cases are: 2001 is no leap year, February 2000 has no 30th, month 13, month 0, and April
  // has no 31st.
  const Case dates[] = {{2001, 2, 29}, {2000, 2, 30}, {2001, 13, 1}, {2001, 0, 1}, {2001, 4, 31}};
  for (const Case& c : dates) {
    try {
      EncodeDate(c.year, c.month, c.day);
      ADD_FAILURE() << c.year << "-" << c.month << "-" << c.day << " accepted";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
  }
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
}

TEST(DosDateConversion, FileDatesBecomeCalendarValuesAndBack) {
  // 2107 is 1980 + 127, the last year the seven-bit year field holds. The seconds are even because
  // the field stores them halved.
  const uint32_t values[] = {Dos(1980, 1, 1, 0, 0, 0), Dos(2004, 2, 29, 12, 30, 14),
                             Dos(2107, 12, 31, 23, 59, 58)};
  for (uint32_t value : values) {
    const TDateTime calendar = FileDateToDateTime(static_cast<int32_t>(value));
    EXPECT_EQ(static_cast<uint32_t>(DateTimeToFileDate(calendar)), value) << std::hex << value;
  }
  // Noon adds half a day to 36526, the day count of 1 January 2000.
  EXPECT_DOUBLE_EQ(FileDateToDateTime(static_cast<int32_t>(Dos(2000, 1, 1, 12, 0, 0))), 36526.5);
  // A date before 1980 has no DOS form and gives 0.
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
}

TEST(DosDateConversion, ThirtiethFebruaryIsNoCalendarDate) {
  // 30 February fits the bit fields, so only the calendar check can reject it.
  const auto value = static_cast<int32_t>(Dos(2001, 2, 30, 10, 0, 0));
  try {
    FileDateToDateTime(value);
    FAIL() << "converted";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  TDateTime ignored;
  EXPECT_FALSE(TryFileDateToDateTime(value, ignored));
  EXPECT_TRUE(TryFileDateToDateTime(static_cast<int32_t>(Dos(2001, 2, 28, 10, 0, 0)), ignored));
}

}  // namespace
