/*
 * Checks the table CRC-32 against well-known check values, zlib's crc32 and a byte-at-a-time loop,
 * across lengths, alignments, non-positive counts and buffers split in two.
 */
#include "unzip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Starts the register at all ones and inverts the result, the usual CRC-32 convention, which
// CRCBuffer leaves to its caller.
uint32_t Crc(const std::string& s) {
  uint32_t crc = 0xFFFFFFFFu;
  CRCBuffer(crc, reinterpret_cast<const uint8_t*>(s.data()), static_cast<int32_t>(s.size()));
  return ~crc;
}

TEST(Crc32, KnownValues) {
  struct Case {
    std::string text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc(c.text), c.crc) << '"' << c.text << '"';
}

TEST(Crc32, ByteStepIsOneTableLookupWithoutInversion) {
  // Table entry 1 is the polynomial's well-known value; from zero the step is the bare entry.
  EXPECT_EQ(UpdateCRC32(0, 1), 0x77073096u);
  EXPECT_EQ(UpdateCRC32(0, 0x80), 0xEDB88320u);
  // The index (0xFFFFFFFF ^ 0xFF) & 0xFF is 0 and entry 0 is 0, so only the shift remains:
  // 0xFFFFFFFF >> 8.
  EXPECT_EQ(UpdateCRC32(0xFFFFFFFFu, 0xFF), 0x00FFFFFFu);
}

TEST(Crc32, NonPositiveCountLeavesCrcAlone) {
  const uint8_t data[4] = {1, 2, 3, 4};
  // Negative counts, however large, must act like zero.
  for (int32_t count : {0, -1, -100000}) {
    uint32_t crc = 0x12345678u;
    CRCBuffer(crc, data, count);
    EXPECT_EQ(crc, 0x12345678u) << count;
  }
}

// Every length and alignment must agree with zlib and with the byte step, so
// that a word-at-a-time loop cannot drift from the table definition.
TEST(Crc32, MatchesZlibAndByteStepAtEveryAlignment) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(4096 + 16);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (int offset = 0; offset < 16; ++offset) {
    for (int length : {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 64, 100, 1000, 4096}) {
      const uint8_t* p = data.data() + offset;
      uint32_t crc = 0xFFFFFFFFu;
      CRCBuffer(crc, p, length);
      uint32_t stepped = 0xFFFFFFFFu;
      for (int i = 0; i < length; ++i) stepped = UpdateCRC32(stepped, p[i]);
      ASSERT_EQ(crc, stepped) << offset << " " << length;
      // zlib's crc32 started from 0 does its own inversions, so it matches the complement of the
      // register.
      ASSERT_EQ(~crc, static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(length))))
          << offset << " " << length;
    }
  }
}

TEST(Crc32, SplitBuffersGiveTheSameResult) {
  std::string text(10000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 31 + i / 7);
  // The register left by the first call carries into the second, so any split point must give the
  // one-pass result.
  for (size_t split : {size_t{1}, size_t{5}, size_t{4096}, size_t{9999}}) {
    uint32_t crc = 0xFFFFFFFFu;
    CRCBuffer(crc, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(split));
    CRCBuffer(crc, reinterpret_cast<const uint8_t*>(text.data()) + split,
              static_cast<int32_t>(text.size() - split));
    EXPECT_EQ(~crc, Crc(text)) << split;
  }
}

}  // namespace
