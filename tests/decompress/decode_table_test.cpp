/*
 * Builds decode tables from code-length lists and reads them the way a decoder does. The low
 * lookupBits bits select a root entry, and an entry with Op above 16 links to a sub-table indexed
 * by the next Op - 16 bits. A leaf carries a literal, an end-of-block mark, a base with its
 * extra-bit count, or the invalid mark. The build's result separates complete, incomplete and
 * over-subscribed codes, and TBuilt pairs each build with its release.
 */
#include "unzip/decompress/decode_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/decompress/memory_entry.h"

namespace {

using testing_support::CanonicalCodes;

// Owns a built table for the length of a test.
struct TBuilt {
  // Symbols below s become literals or end-of-block marks, and symbols from s on take bases and
  // extras at index symbol minus s. BuildDecodeTable writes back both the root and the width it
  // actually used.
  explicit TBuilt(const std::vector<int>& lengthList, int s = 0, int requested = 7,
                  const uint16_t* bases = nullptr, const uint16_t* extras = nullptr)
      : lengths(lengthList.begin(), lengthList.end()), lookupBits(requested) {
    result = BuildDecodeTable(lengths.data(), static_cast<int>(lengths.size()), s, bases, extras,
                              root, lookupBits);
  }
  ~TBuilt() { ReleaseDecodeTable(root); }
  std::vector<uint8_t> lengths;
  TDecodeEntry* root = nullptr;
  int lookupBits;
  int result;
};

// Canonical codes are numbered first bit highest, while tables are indexed with the first bit
// lowest; for example, Reverse(30, 5) turns 11110 into 01111, index 15.
uint32_t Reverse(uint32_t code, int len) {
  uint32_t r = 0;
  for (int i = 0; i < len; ++i) r |= ((code >> i) & 1) << (len - 1 - i);
  return r;
}

// Decodes the bit pattern as a decoder would; reports the bits consumed.
const TDecodeEntry& Walk(const TDecodeEntry* table, int width, uint32_t bits, int& used) {
  used = 0;
  const TDecodeEntry* e = &table[bits & ((1u << width) - 1)];
  // Each link's Bits are consumed before the sub-table index is taken from the bits that remain;
  // the leaf's own Bits are added last.
  while (e->Op > 16 && e->Op != kOpInvalid) {
    used += e->Bits;
    bits >>= e->Bits;
    const int w = e->Op - 16;
    e = &e->Next[bits & ((1u << w) - 1)];
  }
  used += e->Bits;
  return *e;
}

// Every symbol's canonical code must lead to that symbol through the chain,
// consuming exactly its length; this covers sub-tables of every depth.
void ExpectEverySymbolDecodes(const TBuilt& t, const std::vector<int>& lengths, int s) {
  const std::vector<uint32_t> codes = CanonicalCodes(lengths);
  for (size_t v = 0; v < lengths.size(); ++v) {
    if (lengths[v] == 0) continue;
    int used = 0;
    const TDecodeEntry& e = Walk(t.root, t.lookupBits, Reverse(codes[v], lengths[v]), used);
    ASSERT_EQ(used, lengths[v]) << "symbol " << v;
    // Only symbols below s have a fixed Op and Value to check; the others carry a caller's base.
    if (static_cast<int>(v) < s) {
      ASSERT_EQ(e.Op, v < 256 ? kOpLiteral : kOpEndOfBlock) << "symbol " << v;
      ASSERT_EQ(e.Value, v) << "symbol " << v;
    }
  }
}

TEST(DecodeTable, ResultsForSmallCodes) {
  struct Case {
    const char* name;
    std::vector<int> lengths;
    int requested;
    int result;
    int lookupBits;
    bool built;
  };
  // {2, 2, 3} fills 1/4 + 1/4 + 1/8 = 5/8 of the patterns, so it is incomplete, while three 1-bit
  // codes need 3/2 and are over-subscribed. The width is clamped between the shortest and longest
  // lengths: a request of 1 rises to 3, 9 falls to 5, and 4 stays.
  const Case cases[] = {
      {"all zero", {0, 0, 0, 0}, 7, kTableComplete, 0, false},
      {"one 1-bit code", {0, 1, 0}, 7, kTableComplete, 1, true},
      {"two 1-bit codes", {1, 1}, 7, kTableComplete, 1, true},
      {"three 1-bit codes", {1, 1, 1}, 7, kTableOversubscribed, 1, false},
      {"four 2-bit codes and one more", {2, 2, 2, 2, 3}, 7, kTableOversubscribed, 3, false},
      {"one 2-bit code only", {2, 0}, 7, kTableIncomplete, 2, true},
      {"2,2,3 incomplete", {2, 2, 3}, 7, kTableIncomplete, 3, true},
      {"width raised to shortest", {3, 3, 3, 3, 3, 3, 3, 3}, 1, kTableComplete, 3, true},
      {"width lowered to longest", {1, 2, 3, 4, 5, 5}, 9, kTableComplete, 5, true},
      {"width kept between", {1, 2, 3, 4, 5, 6, 7, 8, 9, 9}, 4, kTableComplete, 4, true},
  };
  for (const Case& c : cases) {
    TBuilt t(c.lengths, static_cast<int>(c.lengths.size()), c.requested);
    EXPECT_EQ(t.result, c.result) << c.name;
    EXPECT_EQ(t.lookupBits, c.lookupBits) << c.name;
    EXPECT_EQ(t.root != nullptr, c.built) << c.name;
  }
}

TEST(DecodeTable, LoneOneBitCodeLeavesItsTwinInvalid) {
  // A single 1-bit code covers only half the patterns yet counts as complete; the other half is
  // marked invalid.
  TBuilt t({0, 1, 0}, 3, 7);
  ASSERT_EQ(t.result, kTableComplete);
  EXPECT_EQ(t.root[0].Op, kOpLiteral);
  EXPECT_EQ(t.root[0].Value, 1);
  EXPECT_EQ(t.root[0].Bits, 1);
  EXPECT_EQ(t.root[1].Op, kOpInvalid);
}

TEST(DecodeTable, FixedDistanceCodeIsIncompleteWithTwoInvalidPatterns) {
  std::vector<uint16_t> bases(30), extras(30);
  for (int i = 0; i < 30; ++i) {
    bases[i] = static_cast<uint16_t>(1000 + i);
    extras[i] = static_cast<uint16_t>(i / 2);
  }
  // Thirty 5-bit codes fill 30 of the 32 root entries. Each one holds its base as Value and the
  // low byte of its extra count as Op.
  TBuilt t(std::vector<int>(30, 5), 0, 5, bases.data(), extras.data());
  ASSERT_EQ(t.result, kTableIncomplete);
  ASSERT_EQ(t.lookupBits, 5);
  int invalid = 0;
  for (int i = 0; i < 32; ++i) invalid += t.root[i].Op == kOpInvalid;
  EXPECT_EQ(invalid, 2);
  // Codes 30 and 31 would be 11110 and 11111, first bit lowest in the buffer.
  EXPECT_EQ(t.root[Reverse(30, 5)].Op, kOpInvalid);
  EXPECT_EQ(t.root[Reverse(31, 5)].Op, kOpInvalid);
  for (int v = 0; v < 30; ++v) {
    const TDecodeEntry& e = t.root[Reverse(static_cast<uint32_t>(v), 5)];
    EXPECT_EQ(e.Value, 1000 + v);
    EXPECT_EQ(e.Op, v / 2);
    EXPECT_EQ(e.Bits, 5);
  }
}

TEST(DecodeTable, SymbolsFromTheLimitOnTakeBasesAndExtraBits) {
  const uint16_t bases[] = {3, 4, 258};
  const uint16_t extras[] = {0, 1, 0x0105};  // only the low byte becomes Op
  // With s = 1, symbol 0 stays a literal and symbols 1 to 3 map to bases[0..2] and extras[0..2].
  TBuilt t({2, 2, 2, 2}, 1, 7, bases, extras);
  ASSERT_EQ(t.result, kTableComplete);
  struct Expect {
    uint32_t code;
    uint8_t op;
    uint16_t value;
  };
  const Expect expected[] = {{0, kOpLiteral, 0}, {1, 0, 3}, {2, 1, 4}, {3, 5, 258}};
  for (const Expect& x : expected) {
    const TDecodeEntry& e = t.root[Reverse(x.code, 2)];
    EXPECT_EQ(e.Op, x.op) << x.code;
    EXPECT_EQ(e.Value, x.value) << x.code;
    EXPECT_EQ(e.Bits, 2) << x.code;
  }
}

TEST(DecodeTable, SymbolsAtAndAbove256BelowTheLimitEndTheBlock) {
  std::vector<int> lengths(258, 0);
  lengths[65] = 1;
  lengths[256] = 2;
  lengths[257] = 2;
  // Symbol 65 gets code 0, 256 gets 10 and 257 gets 11. Both of the latter lie below s = 258 and
  // at or above 256, so they end the block and keep their symbol as Value.
  TBuilt t(lengths, 258, 7);
  ASSERT_EQ(t.result, kTableComplete);
  EXPECT_EQ(t.root[0].Op, kOpLiteral);
  EXPECT_EQ(t.root[Reverse(2, 2)].Op, kOpEndOfBlock);
  EXPECT_EQ(t.root[Reverse(2, 2)].Value, 256);
  EXPECT_EQ(t.root[Reverse(3, 2)].Op, kOpEndOfBlock);
  EXPECT_EQ(t.root[Reverse(3, 2)].Value, 257);
}

TEST(DecodeTable, LongCodesContinueInSubTables) {
  struct Case {
    const char* name;
    std::vector<int> lengths;
    int requested;
  };
  // A complete code with one symbol per length 1..15 and two of length 16.
  std::vector<int> skewed;
  for (int len = 1; len <= 16; ++len) skewed.push_back(len);
  skewed.push_back(16);
  // The fixed literal/length code of deflate.
  std::vector<int> fixed(288, 8);
  for (int i = 144; i < 256; ++i) fixed[i] = 9;
  for (int i = 256; i < 280; ++i) fixed[i] = 7;
  // Two 2-bit, four 4-bit, 64 9-bit and 128 10-bit codes fill 1/2 + 1/4 + 1/8 + 1/8 of the
  // patterns, a complete code of 198 symbols.
  std::vector<int> mixed;
  for (int i = 0; i < 198; ++i) mixed.push_back(i < 2 ? 2 : i < 6 ? 4 : i < 70 ? 9 : 10);
  const Case cases[] = {
      {"skewed, root 1", skewed, 1}, {"skewed, root 6", skewed, 6},
      {"skewed, root 9", skewed, 9}, {"fixed literal/length, root 7", fixed, 7},
      {"fixed, root 9", fixed, 9},   {"mixed, root 3", mixed, 3},
      {"mixed, root 9", mixed, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int s = static_cast<int>(c.lengths.size());
    TBuilt t(c.lengths, s, c.requested);
    ASSERT_EQ(t.result, kTableComplete);
    ExpectEverySymbolDecodes(t, c.lengths, s);
  }
}

TEST(DecodeTable, IncompleteLongCodeDecodesItsSymbolsAndMarksTheRest) {
  std::vector<int> lengths = {1, 3, 3, 12};  // 3/4 + 1/4096 of the patterns
  // A 2-bit root pushes the 3-bit and 12-bit codes into sub-tables.
  TBuilt t(lengths, 4, 2);
  ASSERT_EQ(t.result, kTableIncomplete);
  ExpectEverySymbolDecodes(t, lengths, 4);
  // Pattern 111 (after reversal: still 111) starts no symbol of length 3 and
  // leads into the sub-tables, where everything but symbol 3's code is invalid.
  int invalid = 0;
  for (uint32_t bits = 0; bits < 4096; ++bits) {
    int used = 0;
    invalid += Walk(t.root, t.lookupBits, bits, used).Op == kOpInvalid;
  }
  // 12-bit patterns: 2048 + 2 * 512 + 1 carry a symbol, the other 1023 none.
  EXPECT_EQ(invalid, 1023);
}

TEST(DecodeTable, ReleaseClearsRootAndAcceptsNone) {
  TBuilt t({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}, 16, 2);
  ASSERT_NE(t.root, nullptr);
  // Release sets the root to null, and releasing a null root again leaves it null; the destructor
  // then releases once more.
  ReleaseDecodeTable(t.root);
  EXPECT_EQ(t.root, nullptr);
  ReleaseDecodeTable(t.root);
  EXPECT_EQ(t.root, nullptr);
}

}  // namespace
