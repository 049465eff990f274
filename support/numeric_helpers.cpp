#include "support/numeric_helpers.h"

#include <cmath>
#include <limits>

namespace {

// Rounds half to even (the default rounding of the floating-point unit).
int32_t RoundedPercent(long double quotient) {
  const int64_t rounded = Min(static_cast<int64_t>(std::nearbyintl(quotient)), 100);
  return static_cast<int32_t>(Max(rounded, std::numeric_limits<int32_t>::min()));
}

}  // namespace

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }

int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

int32_t PercentOf(int32_t whole, int32_t part) {
  if (whole <= 0) return 0;
  return RoundedPercent(static_cast<long double>(part) * 100 / whole);
}

int32_t PercentOf64(int64_t whole, int64_t part) {
  if (whole <= 0) return 0;
  return RoundedPercent(static_cast<long double>(part) * 100 / static_cast<long double>(whole));
}
