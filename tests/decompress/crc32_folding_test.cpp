// Long buffers take a folding path; every length around its lane and block boundaries, from
// any register value and at any alignment, must give what the byte step gives.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unzip/crc32.h"

namespace {

uint32_t ByteSteps(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) crc = UpdateCRC32(crc, p[i]);
  return crc;
}

TEST(Crc32Folding, EveryLengthUpToSeveralBlocksFromAnyRegister) {
  std::mt19937 random(20261212);
  std::vector<uint8_t> data(1200 + 16);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (size_t length = 0; length <= 1200; ++length) {
    const size_t offset = length % 16;
    const uint32_t start = random();
    uint32_t crc = start;
    CRCBuffer(crc, data.data() + offset, static_cast<int32_t>(length));
    ASSERT_EQ(crc, ByteSteps(start, data.data() + offset, length)) << length;
  }
}

TEST(Crc32Folding, WholeChunksOfPatternsThatCancelOut) {
  // Zeros, all ones and a repeating lane stress the constants: a wrong power of x would not
  // show on random data alone as rarely as on these.
  std::vector<std::vector<uint8_t>> chunks = {std::vector<uint8_t>(32768, 0),
                                              std::vector<uint8_t>(32768, 0xFF),
                                              std::vector<uint8_t>(32768 + 7)};
  for (size_t i = 0; i < chunks[2].size(); ++i) chunks[2][i] = static_cast<uint8_t>(i % 16);
  for (const auto& chunk : chunks) {
    for (uint32_t start : {0u, 0xFFFFFFFFu, 0x80000001u}) {
      uint32_t crc = start;
      CRCBuffer(crc, chunk.data(), static_cast<int32_t>(chunk.size()));
      EXPECT_EQ(crc, ByteSteps(start, chunk.data(), chunk.size())) << chunk.size() << " " << start;
    }
  }
}

}  // namespace
