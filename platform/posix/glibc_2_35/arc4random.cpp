// The packed program must load on glibc 2.35 (Ubuntu 22.04 and its kin). The static C++
// run-time it carries refers to arc4random, which glibc has only since 2.36: libstdc++'s
// random_device comes along with its string instantiations, though the program never draws
// a random number. Defined here, the reference is settled inside the program. This file is
// linked into folder-decrypt only, not into the platform library.

#include <cstdint>
#include <cstdlib>

#include "platform/random_bytes.h"

extern "C" uint32_t arc4random() noexcept {
  uint32_t value = 0;
  // The system's random source is gone: nothing sensible to hand out.
  if (!FillRandom(&value, sizeof value)) std::abort();
  return value;
}
