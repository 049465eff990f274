#pragma once
// Multi-level lookup tables for the prefix codes of inflate and explode. A
// code is decoded by indexing the root table with the next L buffered bits;
// longer codes continue in sub-tables reached through link entries.

#include <cstdint>

// Op values with a fixed meaning; 0 to 14 are extra-bit counts from the
// caller's list, 17 to 32 are links (16 + the sub-table's index width).
constexpr uint8_t kOpEndOfBlock = 15;
constexpr uint8_t kOpLiteral = 16;
constexpr uint8_t kOpInvalid = 99;

struct TDecodeEntry {
  uint8_t Op = 0;
  uint8_t Bits = 0;
  union {
    uint16_t Value;
    TDecodeEntry* Next;
  };
  TDecodeEntry() : Next(nullptr) {}
};

// Results of BuildDecodeTable.
constexpr int kTableComplete = 0;
constexpr int kTableIncomplete = 1;
constexpr int kTableOversubscribed = 2;
constexpr int kTableOutOfMemory = 3;

// Builds the tables for the code given by lengths[0..n-1] (0 = no code, at most
// 16, n <= 288). Symbols below s are literals (< 256) or end of block; symbol
// v >= s decodes to Value bases[v - s] with Op extras[v - s]. lookupBits brings
// the wanted root width and returns the one used. root is the root table's
// first entry, or nullptr when nothing was built.
int BuildDecodeTable(const uint8_t* lengths, int n, int s, const uint16_t* bases,
                     const uint16_t* extras, TDecodeEntry*& root, int& lookupBits);

// Frees every table of the chain that starts at root; root becomes nullptr.
void ReleaseDecodeTable(TDecodeEntry*& root);
