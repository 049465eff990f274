// The packed program must load on glibc 2.35 (Ubuntu 22.04 and its kin). The static C++
// run-time it carries refers to arc4random, which glibc has only since 2.36: libstdc++'s
// random_device comes along with its string instantiations, though the program never draws
// a random number. Defined here, the reference is settled inside the program. This file is
// linked into folder-decrypt only, not into the platform library.

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" uint32_t arc4random() noexcept {
  uint32_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      std::abort();  // the kernel's random source is gone: nothing sensible to hand out
    }
  }
  return value;
}
