#include "pack/pack_progress.h"

#include <algorithm>

namespace {

// Shorter runs give a rate that jumps with every file's opening.
constexpr double kSecondsBeforeEstimate = 1.0;

}  // namespace

int TPackProgress::Percent() const {
  if (Total == 0) return 0;
  return static_cast<int>(std::min<uint64_t>(Done, Total) * 100 / Total);
}

double TPackProgress::SecondsLeft() const {
  if (Done == 0 || Total == 0 || Elapsed < kSecondsBeforeEstimate) return -1;
  const double rate = static_cast<double>(Done) / Elapsed;
  return static_cast<double>(Total - std::min(Done, Total)) / rate;
}
