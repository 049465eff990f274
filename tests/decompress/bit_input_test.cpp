/*
 * Exercises the bit reader's helpers on an in-memory entry. Bits fill a 32-bit buffer lowest bit
 * first, and once the input is spent, refills keep delivering the last byte read. The last test
 * checks that copying from the work area into the output window flushes each time the window's
 * 32768 bytes fill.
 */
#include "unzip/decompress/bit_input.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/decompress/memory_entry.h"

namespace {

using testing_support::TMemoryEntry;

TEST(BitInput, EnsureBitsRepeatsTheLastByteAfterTheEnd) {
  TMemoryEntry entry(std::string("\x12\x34", 2));
  uint32_t buffer = 0;
  uint16_t count = 0;
  // Two bytes give 0x3412, because the first byte read lands in the low bits.
  EnsureBits(entry, 16, buffer, count);
  EXPECT_EQ(buffer, 0x3412u);
  EXPECT_EQ(count, 16);
  // Dropping 12 of the 16 bits leaves 0x3 in 4 bits. The refill then adds 0x34 at bit 4 and again
  // at bit 12, both read after the end, which BytesToDeliver records as -2.
  DropBits(12, buffer, count);
  EnsureBits(entry, 16, buffer, count);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(buffer, 0x34343u);  // 4 bits of 0x34, then 0x34 twice more
  EXPECT_EQ(entry.BytesToDeliver, -2);
  EXPECT_EQ(entry.LastInputByte, 0x34);
}

TEST(BitInput, EnsureBitsOnAnEmptyEntryAppendsTheCellsOldValue) {
  TMemoryEntry entry("");
  entry.LastInputByte = 0x5A;
  uint32_t buffer = 0;
  uint16_t count = 3;
  // Three bits already held plus one 8-bit byte make 11, the first count at or above 9, and the
  // byte goes in above the three.
  EnsureBits(entry, 9, buffer, count);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(buffer, 0x5Au << 3);
}

TEST(BitInput, RefillBitsTopsUpToAtLeast25Bits) {
  struct Case {
    std::string input;
    uint16_t startCount;
    uint16_t count;
    uint32_t exhausted;
  };
  const Case cases[] = {
      {"abcdef", 0, 32, 0},             // four bytes
      {"abcdef", 17, 25, 0},            // one byte is enough
      {"abcdef", 25, 25, 0xFFFFFFFFu},  // nothing wanted: flag stays set
      {"ab", 0, 16, 0},                 // input ends early
      {"", 3, 3, 0xFFFFFFFFu},          // nothing there
  };
  // Reading any byte clears InputExhausted, while a refill that reads none leaves it all ones.
  // From 17 bits, a single byte is enough to reach 25.
  for (const Case& c : cases) {
    TMemoryEntry entry(c.input);
    entry.BitCount = c.startCount;
    RefillBits(entry);
    EXPECT_EQ(entry.BitCount, c.count) << c.input << " " << c.startCount;
    EXPECT_EQ(entry.InputExhausted, c.exhausted) << c.input << " " << c.startCount;
  }
}

TEST(BitInput, TakeBitsReadsFieldsLowBitFirstAcrossBytes) {
  testing_support::TBitWriter writer;
  const int widths[] = {9, 13, 3, 16, 1, 9, 12, 8};
  const uint32_t values[] = {0x1FF, 0x1234, 5, 0xBEEF, 1, 0x100, 0xABC, 0x7E};
  for (int i = 0; i < 8; ++i) writer.Put(values[i], widths[i]);
  TMemoryEntry entry(writer.Bytes());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(TakeBits(entry, widths[i]), values[i]) << i;
    EXPECT_EQ(entry.InputExhausted, 0u) << i;
  }
}

TEST(BitInput, TakeBitsPastTheEndGivesZeroHighBitsThenExhausted) {
  TMemoryEntry entry(std::string("\xFF", 1));
  EXPECT_EQ(TakeBits(entry, 9), 0xFF);  // the ninth bit is missing: zero
  EXPECT_EQ(entry.InputExhausted, 0u);
  // The first take used up the single byte, so the second finds nothing, returns zero and sets the
  // flag.
  EXPECT_EQ(entry.BitCount, 0);
  EXPECT_EQ(TakeBits(entry, 9), 0);
  EXPECT_EQ(entry.InputExhausted, 0xFFFFFFFFu);
  EXPECT_EQ(TakeByteBits(entry, 8), 0);
  EXPECT_EQ(entry.InputExhausted, 0xFFFFFFFFu);
}

TEST(BitInput, CopyWindowToOutputSplitsAtTheOutputWindowsEnd) {
  struct Case {
    uint16_t alreadyThere;
    int count;
    int flushes;
    uint16_t left;
  };
  // With 32000 bytes already held, 768 more fill the window exactly and leave 0, and 1000 more
  // flush once and leave 232. A full 32768 on top of 100 also flushes once and leaves 100.
  const Case cases[] = {
      {0, 100, 0, 100},      {0, 32768, 1, 0},     {32000, 768, 1, 0},
      {32000, 1000, 1, 232}, {100, 32768, 1, 100}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TMemoryEntry entry("");
    for (int i = 0; i < 32768; ++i) entry.WorkArea[i] = static_cast<uint8_t>(i * 7);
    std::string expected(c.alreadyThere, 'x');
    for (int i = 0; i < c.count; ++i) expected += static_cast<char>(i * 7);
    std::memset(entry.OutputWindow, 'x', c.alreadyThere);
    entry.OutputCount = c.alreadyThere;
    CopyWindowToOutput(entry, c.count);
    EXPECT_EQ(entry.flushes, c.flushes) << c.alreadyThere << "+" << c.count;
    ASSERT_EQ(entry.OutputCount, c.left) << c.alreadyThere << "+" << c.count;
    // The remainder is flushed here so that the whole output, flushed earlier or not, can be
    // compared.
    entry.FlushOutput();
    EXPECT_EQ(entry.output, expected) << c.alreadyThere << "+" << c.count;
  }
}

}  // namespace
