#pragma once
// A second form of a chained decoding table for inflate's fast path: 32-bit entries, a root
// that may be wider than the chain's, and at most one level of sub-tables below it. A symbol
// then costs one load (two for a rare long code) from a table a quarter of the chain's size,
// and a length or distance carries its extra-bit count in the same word.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unzip/decompress/decode_table.h"

// Entry layout: bits 0-5 the bits the entry takes, a length's or distance's
// extra bits included (a link: the bits its table consumes before the
// sub-table), bits 8-11 the extra-bit count (a link: the sub-table's index
// width), bits 12-14 the kinds below, bits 16-30 the value (literal byte, base,
// or a link's sub-table start), bit 31 set for a literal alone, so a sign test
// finds literals.
constexpr uint32_t kFlatInvalid = 0x1000;
constexpr uint32_t kFlatEndOfBlock = 0x2000;
constexpr uint32_t kFlatLink = 0x4000;
constexpr uint32_t kFlatLiteral = 0x80000000u;

inline unsigned FlatCodeBits(uint32_t e) { return e & 0x3F; }
inline unsigned FlatExtraBits(uint32_t e) { return (e >> 8) & 0xF; }
inline unsigned FlatValue(uint32_t e) { return (e >> 16) & 0x7FFF; }

class TFlatDecodeTable {
 public:
  // Derives the flat form of the chain at root, whose root index width is rootBits. The flat
  // root is as wide as the longest code needs, but at most maxRootBits and never narrower
  // than the chain's root. A missing chain (no codes) gives an empty table.
  void Build(const TDecodeEntry* root, int rootBits, int maxRootBits);

  bool Empty() const { return entries_.empty(); }
  const uint32_t* Entries() const { return entries_.data(); }
  int RootBits() const { return rootBits_; }

  // The final entry of the code at the bottom of bits (which must hold the whole code) and,
  // through used, the bits it takes with its extra bits; used stays 0 for an invalid pattern.
  uint32_t Decode(uint64_t bits, unsigned& used) const;

 private:
  void Place(size_t base, int width, int depth, uint32_t prefix, const TDecodeEntry* table,
             int tableBits);
  void Fill(size_t base, int width, int used, uint32_t index, uint32_t entry);

  std::vector<uint32_t> entries_;
  int rootBits_ = 0;
  bool overflow_ = false;
};
