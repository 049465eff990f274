#include "support/numeric_helpers.h"

#include <cmath>
#include <limits>

namespace {

// Rounds half to even (the default rounding of the floating-point unit).
// Clamped before any conversion: a 64-bit part over a small whole lies far past every integer.
int32_t RoundedPercent(long double quotient) {
  const long double rounded = std::nearbyintl(quotient);
  if (rounded >= 100) return 100;
  if (rounded <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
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
