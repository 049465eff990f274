#pragma once
// DOS date-times as ZIP records store them: time in the low 16 bits (hour 11-15, minute 5-10,
// seconds/2 0-4), date in the high 16 bits (year-1980 9-15, month 5-8, day 0-4).

#include <cstdint>

// The value itself when every field is in range; otherwise rebuilt from the fields clamped
// to hour <= 23, minute <= 59, seconds <= 59, year 1980..2099, month 1..12, day 1..31.
// The day is not checked against its month.
uint32_t ValidDosDateTime(uint32_t value);
