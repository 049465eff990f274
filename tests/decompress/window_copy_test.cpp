#include "unzip/decompress/window_copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every overlap, both directions, short and long: the result must be that of
// copying one byte at a time going forward.
TEST(WindowCopy, ForwardCopyEqualsByteByByteForEveryOverlap) {
  for (int gap = -20; gap <= 20; ++gap) {
    for (unsigned n = 0; n <= 70; ++n) {
      std::vector<uint8_t> expected(200), actual(200);
      for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = actual[i] = static_cast<uint8_t>(i * 37 + 1);
      const size_t dst = 80;
      const size_t src = static_cast<size_t>(static_cast<int>(dst) - gap);
      for (unsigned i = 0; i < n; ++i) expected[dst + i] = expected[src + i];
      CopyForward(actual.data() + dst, actual.data() + src, n);
      ASSERT_EQ(actual, expected) << "gap " << gap << ", n " << n;
    }
  }
}

}  // namespace
