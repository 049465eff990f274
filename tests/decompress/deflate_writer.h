#pragma once
// A small deflate stream writer for hand-built test streams: block headers,
// fixed and dynamic codes, literals and matches, all spelled out bit by bit.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"

namespace testing_support {

class TDeflateWriter {
 public:
  // The order in which a dynamic header lists the code-length code's lengths.
  static constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

  void BlockHeader(bool final, int type) {
    bits.Put(final ? 1 : 0, 1);
    bits.Put(static_cast<uint32_t>(type), 2);
  }

  void FixedBlock(bool final) {
    BlockHeader(final, 1);
    std::vector<int> lit(288, 8);
    for (int i = 144; i < 256; ++i) lit[i] = 9;
    for (int i = 256; i < 280; ++i) lit[i] = 7;
    UseCodes(lit, std::vector<int>(32, 5));
  }

  // A dynamic header whose code-length code gives 5 bits to lengths 0..15 and
  // 2, 3, 3 to the repeat codes 16, 17, 18; lengths are sent one by one.
  void DynamicBlock(bool final, const std::vector<int>& lit, const std::vector<int>& dist) {
    std::vector<int> symbols(lit.begin(), lit.end());
    symbols.insert(symbols.end(), dist.begin(), dist.end());
    DynamicHeader(final, static_cast<int>(lit.size()), static_cast<int>(dist.size()), symbols);
    UseCodes(lit, dist);
  }

  // The header alone, with the code-length symbols given as they are sent
  // (16, 17 and 18 followed by their repeat field: {16, 2} means 16 + 2 bits).
  void DynamicHeader(bool final, int hlit, int hdist, const std::vector<int>& clSymbols) {
    BlockHeader(final, 2);
    bits.Put(static_cast<uint32_t>(hlit - 257), 5);
    bits.Put(static_cast<uint32_t>(hdist - 1), 5);
    bits.Put(15, 4);  // all 19 code-length lengths follow
    std::vector<int> clLengths(19, 5);
    clLengths[16] = 2;
    clLengths[17] = 3;
    clLengths[18] = 3;
    for (int sym : kCodeLengthOrder) bits.Put(static_cast<uint32_t>(clLengths[sym]), 3);
    const std::vector<uint32_t> clCodes = CanonicalCodes(clLengths);
    static constexpr int kRepeatBits[3] = {2, 3, 7};
    for (size_t i = 0; i < clSymbols.size(); ++i) {
      const int sym = clSymbols[i];
      bits.PutCode(clCodes[sym], clLengths[sym]);
      if (sym >= 16) bits.Put(static_cast<uint32_t>(clSymbols[++i]), kRepeatBits[sym - 16]);
    }
  }

  void UseCodes(const std::vector<int>& lit, const std::vector<int>& dist) {
    litLengths_ = lit;
    distLengths_ = dist;
    litCodes_ = CanonicalCodes(lit);
    distCodes_ = CanonicalCodes(dist);
  }

  void Symbol(int sym) {
    if (litLengths_.at(static_cast<size_t>(sym)) == 0) throw std::logic_error("symbol has no code");
    bits.PutCode(litCodes_[static_cast<size_t>(sym)], litLengths_[static_cast<size_t>(sym)]);
  }
  void Literal(uint8_t b) { Symbol(b); }
  void Literals(const std::string& s) {
    for (char c : s) Literal(static_cast<uint8_t>(c));
  }
  void EndOfBlock() { Symbol(256); }

  void DistanceSymbol(int sym) {
    bits.PutCode(distCodes_.at(static_cast<size_t>(sym)), distLengths_[static_cast<size_t>(sym)]);
  }

  void Match(int length, int distance) {
    static constexpr int kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                            15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                            67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int kDistanceBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int code = 28;
    while (kLengthBase[code] > length) --code;
    Symbol(257 + code);
    const int lengthExtra = code < 8 || code == 28 ? 0 : (code - 4) / 4;
    bits.Put(static_cast<uint32_t>(length - kLengthBase[code]), lengthExtra);
    int dcode = 29;
    while (kDistanceBase[dcode] > distance) --dcode;
    DistanceSymbol(dcode);
    bits.Put(static_cast<uint32_t>(distance - kDistanceBase[dcode]), dcode < 4 ? 0 : dcode / 2 - 1);
  }

  void StoredBlock(bool final, const std::string& data) {
    BlockHeader(final, 0);
    bits.AlignToByte();
    const auto len = static_cast<uint32_t>(data.size());
    bits.Put(len, 16);
    bits.Put(~len & 0xFFFF, 16);
    for (char c : data) bits.PutByte(static_cast<uint8_t>(c));
  }

  const std::string& Bytes() const { return bits.Bytes(); }

  TBitWriter bits;

 private:
  std::vector<int> litLengths_, distLengths_;
  std::vector<uint32_t> litCodes_, distCodes_;
};

}  // namespace testing_support
