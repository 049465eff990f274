#include "unzip/decompress/flat_decode_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "unzip/decompress/bit_input.h"
#include "unzip/decompress/decode_table.h"

namespace {

// Bases and extra-bit counts for up to 31 symbols from the limit on, one of
// them with the count 99 that marks a symbol no stream may use.
constexpr uint16_t kBases[31] = {3,  4,   5,   6,   7,   8,   9,   10,  11, 13, 15,
                                 17, 19,  23,  27,  31,  35,  43,  51,  59, 67, 83,
                                 99, 115, 131, 163, 195, 227, 258, 300, 301};
constexpr uint16_t kExtras[31] = {0, 1, 2, 3, 4, 5, 6, 7, 8,  9,  10, 11, 12, 13, 0, 1,
                                  2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 99, 0,  5};

// What the chained table makes of the code at the bottom of bits.
struct TMeaning {
  int op = kOpInvalid;  // kOpInvalid, kOpEndOfBlock, kOpLiteral or the extra-bit count
  unsigned value = 0;   // literal or base
  unsigned bits = 0;    // code length; 0 for an invalid pattern
};

TMeaning ChainedMeaning(const TDecodeEntry* root, int rootBits, uint32_t bits) {
  const TDecodeEntry* e = root + (bits & BitMask(rootBits));
  unsigned used = 0;
  while (e->Op > kOpLiteral && e->Op != kOpInvalid) {
    used += e->Bits;
    e = e->Next + ((bits >> used) & BitMask(e->Op - 16));
  }
  if (e->Op == kOpInvalid) return {};
  return {e->Op, e->Op == kOpEndOfBlock ? 0u : unsigned{e->Value}, used + e->Bits};
}

TMeaning FlatMeaning(const TFlatDecodeTable& flat, uint32_t bits) {
  unsigned used = 0;
  const uint32_t e = flat.Decode(bits, used);
  if ((e & kFlatInvalid) != 0) return {};
  if ((e & kFlatLiteral) != 0) return {kOpLiteral, FlatValue(e), used};
  if ((e & kFlatEndOfBlock) != 0) return {kOpEndOfBlock, 0, used};
  EXPECT_EQ(e & kFlatLink, 0u) << "a link where a final entry belongs";
  return {static_cast<int>(FlatExtraBits(e)), FlatValue(e), used - FlatExtraBits(e)};
}

struct TCodeCase {
  std::string name;
  std::vector<uint8_t> lengths;
  int s;
  int requested;
};

std::vector<uint8_t> FixedLiteralLengths() {
  std::vector<uint8_t> lengths(288, 8);
  for (int i = 144; i < 256; ++i) lengths[i] = 9;
  for (int i = 256; i < 280; ++i) lengths[i] = 7;
  return lengths;
}

// A complete code over n symbols with lengths up to maxLength, drawn by
// splitting random leaves of a code tree: long codes and deep sub-tables.
std::vector<uint8_t> RandomCompleteLengths(int n, int maxLength, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> leaves = {1, 1};
  while (static_cast<int>(leaves.size()) < n) {
    const size_t i = random() % leaves.size();
    if (leaves[i] >= maxLength) continue;
    ++leaves[i];
    leaves.push_back(leaves[i]);
  }
  std::shuffle(leaves.begin(), leaves.end(), random);
  return leaves;
}

std::vector<TCodeCase> Codes() {
  std::vector<TCodeCase> codes = {
      {"fixed literal/length", FixedLiteralLengths(), 257, 7},
      {"fixed distance (incomplete)", std::vector<uint8_t>(30, 5), 0, 5},
      {"single one-bit code", {0, 0, 1, 0}, 0, 6},
      {"one code of each length 1 to 15",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15},
       0,
       9},
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    codes.push_back({"random literal/length " + std::to_string(seed),
                     RandomCompleteLengths(286, 15, seed), 257, 9});
    codes.push_back(
        {"random distance " + std::to_string(seed), RandomCompleteLengths(30, 15, seed), 0, 6});
  }
  return codes;
}

// Every 16-bit pattern must decode to the same symbol with the same length,
// and stay invalid where the chain is invalid, whatever the flat root width.
TEST(FlatDecodeTable, DecodesEveryPatternAsTheChainedTable) {
  for (const TCodeCase& code : Codes()) {
    int rootBits = code.requested;
    TDecodeEntry* root = nullptr;
    const int n = static_cast<int>(code.lengths.size());
    const int result =
        BuildDecodeTable(code.lengths.data(), n, code.s, code.s < n ? kBases : nullptr,
                         code.s < n ? kExtras : nullptr, root, rootBits);
    ASSERT_LE(result, kTableIncomplete) << code.name;
    for (int maxRoot : {4, 6, 8, 10, 11, 16}) {
      SCOPED_TRACE(code.name + ", widest root " + std::to_string(maxRoot));
      TFlatDecodeTable flat;
      flat.Build(root, rootBits, maxRoot);
      ASSERT_FALSE(flat.Empty());
      EXPECT_GE(flat.RootBits(), rootBits);
      EXPECT_LE(flat.RootBits(), std::max(rootBits, maxRoot));
      for (uint32_t bits = 0; bits < (1u << 16); ++bits) {
        const TMeaning want = ChainedMeaning(root, rootBits, bits);
        const TMeaning got = FlatMeaning(flat, bits);
        ASSERT_EQ(got.op, want.op) << bits;
        ASSERT_EQ(got.value, want.value) << bits;
        ASSERT_EQ(got.bits, want.bits) << bits;
      }
    }
    ReleaseDecodeTable(root);
  }
}

TEST(FlatDecodeTable, NoCodesGiveAnEmptyTableAndRebuildingReplacesTheOld) {
  TFlatDecodeTable flat;
  flat.Build(nullptr, 0, 10);
  EXPECT_TRUE(flat.Empty());

  std::vector<uint8_t> lengths = {1, 1};
  int rootBits = 9;
  TDecodeEntry* root = nullptr;
  ASSERT_EQ(BuildDecodeTable(lengths.data(), 2, 2, nullptr, nullptr, root, rootBits),
            kTableComplete);
  flat.Build(root, rootBits, 10);
  EXPECT_EQ(flat.RootBits(), 1);
  unsigned used = 0;
  EXPECT_EQ(FlatValue(flat.Decode(1, used)), 1u);
  EXPECT_EQ(used, 1u);
  flat.Build(nullptr, 0, 10);
  EXPECT_TRUE(flat.Empty());
  EXPECT_EQ(flat.Decode(1, used) & kFlatInvalid, kFlatInvalid);
  EXPECT_EQ(used, 0u);
  ReleaseDecodeTable(root);
}

}  // namespace
