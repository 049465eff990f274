/*
 * Checks that ValidDosDateTime takes a packed DOS date and time, with the date in the high 16 bits
 * and the time in the low 16, and moves each out-of-range field to its nearest bound while passing
 * in-range fields through unchanged. The parameterized cases pass values built by Dos and compare
 * the whole 32-bit result.
 */
#include "support/dos_date_time.h"

#include <gtest/gtest.h>

namespace {

// Packs the fields without masking, so out-of-range values still fit their bit widths: hour 31
// fills five bits, minute 60 fits in six, and year 2107 gives a year field of 127. secondsField is
// stored as given. The case names read it in two-second units, so field 30 is "seconds 60" and 29
// is the top valid value.
uint32_t Dos(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
             uint32_t secondsField) {
  const uint32_t date = (year - 1980) << 9 | month << 5 | day;
  const uint32_t time = hour << 11 | minute << 5 | secondsField;
  return date << 16 | time;
}

struct Case {
  const char* name;
  uint32_t value;
  uint32_t expected;
};

class DosDate : public testing::TestWithParam<Case> {};

TEST_P(DosDate, ValidDosDateTimeClampsOnlyWhatIsOutOfRange) {
  EXPECT_EQ(ValidDosDateTime(GetParam().value), GetParam().expected) << GetParam().name;
}

// Zero raises month 0 and day 0 to 1. All bits set brings year 2107, month 15, hour 31, minute 63
// and seconds field 31 down to their maxima, while day 31 stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosDate,
    testing::Values(Case{"valid", Dos(2004, 7, 15, 13, 45, 10), Dos(2004, 7, 15, 13, 45, 10)},
                    Case{"earliest", Dos(1980, 1, 1, 0, 0, 0), Dos(1980, 1, 1, 0, 0, 0)},
                    Case{"latest", Dos(2099, 12, 31, 23, 59, 29), Dos(2099, 12, 31, 23, 59, 29)},
                    // No calendar check: 31 February passes unchanged.
                    Case{"day beyond its month", Dos(2001, 2, 31, 1, 2, 3),
                         Dos(2001, 2, 31, 1, 2, 3)},
                    Case{"hour 24", Dos(2004, 7, 15, 24, 45, 10), Dos(2004, 7, 15, 23, 45, 10)},
                    Case{"hour 31", Dos(2004, 7, 15, 31, 45, 10), Dos(2004, 7, 15, 23, 45, 10)},
                    Case{"minute 60", Dos(2004, 7, 15, 10, 60, 10), Dos(2004, 7, 15, 10, 59, 10)},
                    Case{"seconds 60", Dos(2004, 7, 15, 10, 20, 30), Dos(2004, 7, 15, 10, 20, 29)},
                    Case{"seconds 62", Dos(2004, 7, 15, 10, 20, 31), Dos(2004, 7, 15, 10, 20, 29)},
                    Case{"year 2100", Dos(2100, 7, 15, 10, 20, 5), Dos(2099, 7, 15, 10, 20, 5)},
                    Case{"year 2107", Dos(2107, 7, 15, 10, 20, 5), Dos(2099, 7, 15, 10, 20, 5)},
                    Case{"month 0", Dos(2004, 0, 15, 10, 20, 5), Dos(2004, 1, 15, 10, 20, 5)},
                    Case{"month 15", Dos(2004, 15, 15, 10, 20, 5), Dos(2004, 12, 15, 10, 20, 5)},
                    Case{"day 0", Dos(2004, 7, 0, 10, 20, 5), Dos(2004, 7, 1, 10, 20, 5)},
                    Case{"zero value", 0, Dos(1980, 1, 1, 0, 0, 0)},
                    Case{"all bits set", 0xFFFFFFFF, Dos(2099, 12, 31, 23, 59, 29)}),
    [](const testing::TestParamInfo<Case>& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_': "day beyond its month" becomes "day_beyond_its_month".
      std::string name = info.param.name;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
