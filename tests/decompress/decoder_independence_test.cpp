// An entry's output must not depend on what the previous entry of the same extraction left in
// the shared work area. The unshrink fuzzer found a damaged stream that spells the control code
// 256 as a string and so copied a leftover byte into the output.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"
#include "unzip/decompress/unshrink.h"

namespace {

using testing_support::TBitWriter;
using testing_support::TMemoryEntry;

std::string UnshrinkAfter(uint8_t leftover, const std::string& stream) {
  TMemoryEntry entry(stream);
  std::memset(entry.WorkArea, leftover, kWorkAreaSize);
  UnshrinkEntry(entry);
  return entry.output;
}

TEST(DecoderIndependence, UnshrinkNamingTheControlCodeAsStringIgnoresLeftovers) {
  struct Case {
    const char* what;
    std::vector<unsigned> codes;  // 9-bit codes
  };
  const Case cases[] = {
      // First code 256, then the code being defined: previous (256) + its first byte.
      {"control code first", {256, 257}},
      // A literal, then 256 as the string's prefix through a code defined on top of it.
      {"control code as prefix", {256, 'a', 257, 258}},
  };
  for (const Case& c : cases) {
    TBitWriter bits;
    for (unsigned code : c.codes) bits.Put(code, 9);
    const std::string first = UnshrinkAfter(0x00, bits.Bytes());
    const std::string second = UnshrinkAfter(0xC3, bits.Bytes());
    EXPECT_FALSE(first.empty()) << c.what;
    EXPECT_EQ(first, second) << c.what;
  }
}

}  // namespace
