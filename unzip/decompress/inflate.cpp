#include "unzip/decompress/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "unzip/decompress/bit_input.h"
#include "unzip/decompress/decode_table.h"
#include "unzip/decompress/window_copy.h"
#include "unzip/unzip_errors.h"

namespace {

constexpr int kBlockDone = 0;
constexpr int kBadData = 1;
constexpr int kBadBlockType = 2;

// Lengths for codes 257..285, then 286 and 287, which no valid stream uses:
// their extra-bit count 99 makes them decode as invalid.
constexpr uint16_t kLengthBases[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                       17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                       99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint16_t kLengthExtras[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                        3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
constexpr uint16_t kDistanceBases[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint16_t kDistanceExtras[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr unsigned kWindowSize = 32768;

// Frees a block's decoding table on every way out of the block.
class TTableHolder {
 public:
  TTableHolder() = default;
  TTableHolder(const TTableHolder&) = delete;
  TTableHolder& operator=(const TTableHolder&) = delete;
  ~TTableHolder() { ReleaseDecodeTable(root); }
  TDecodeEntry* root = nullptr;
};

// The state that one entry's blocks hand on to each other.
struct TInflateState {
  TEntryData& entry;
  THistory history;
  uint32_t bitBuffer = 0;
  uint16_t bitCount = 0;
};

// Bit state of one block routine: copied from TInflateState on entry, copied
// back only when the routine ends normally.
struct TBits {
  TEntryData& entry;
  uint32_t buffer;
  uint16_t count;

  void Need(int n) { EnsureBits(entry, n, buffer, count); }
  void Drop(int n) { DropBits(n, buffer, count); }
  unsigned Take(int n) {
    Need(n);
    const unsigned value = buffer & BitMask(n);
    Drop(n);
    return value;
  }
};

// Follows a code through the table chain; nullptr for an invalid pattern.
const TDecodeEntry* DecodeSymbol(TBits& bits, const TDecodeEntry* table, int lookupBits) {
  bits.Need(lookupBits);
  const TDecodeEntry* e = table + (bits.buffer & BitMask(lookupBits));
  while (e->Op > kOpLiteral) {
    if (e->Op == kOpInvalid) return nullptr;
    bits.Drop(e->Bits);
    const int width = e->Op - 16;
    bits.Need(width);
    e = e->Next + (bits.buffer & BitMask(width));
  }
  bits.Drop(e->Bits);
  return e;
}

constexpr int kNeedSlowPath = -1;

// The fast path reads the input buffer directly, eight bytes at a time, and
// needs that many bytes of this entry in it beyond the read position.
constexpr uint32_t kFastInputMargin = 16;

uint64_t LoadLittleEndian64(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  } else {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
  }
}

// Decodes symbols straight from the input buffer while it holds enough of the
// entry's bytes, with a 64-bit bit buffer refilled once per symbol: a length
// and distance pair needs at most 48 bits. On the way out the whole bytes not
// yet used go back to the input buffer, so the bit state is the one the
// byte-wise path would have. Returns kBlockDone at the end-of-block code,
// kBadData for an invalid code, kNeedSlowPath when the input runs low.
int DecodeFast(TBits& bits, THistory& history, const TDecodeEntry* literals,
               const TDecodeEntry* distances, int literalBits, int distanceBits) {
  TEntryData& entry = bits.entry;
  if (entry.BytesToDeliver <= 0) return kNeedSlowPath;
  const uint32_t available =
      std::min<uint32_t>(entry.InputCount, static_cast<uint32_t>(entry.BytesToDeliver));
  if (available < kFastInputMargin) return kNeedSlowPath;
  const uint8_t* const start = entry.InputPos;
  const uint8_t* const last = start + available - 8;
  const uint8_t* in = start;
  uint64_t buffer = bits.buffer;
  unsigned count = bits.count;
  uint8_t* const window = history.Window;
  unsigned pos = history.Pos;
  const uint64_t literalMask = BitMask(literalBits);
  const uint64_t distanceMask = BitMask(distanceBits);
  auto take = [&](unsigned n) {
    const auto v = static_cast<unsigned>(buffer & BitMask(static_cast<int>(n)));
    buffer >>= n;
    count -= n;
    return v;
  };
  // Follows links to the final entry and drops its code bits; nullptr: invalid.
  auto decode = [&](const TDecodeEntry* e) -> const TDecodeEntry* {
    while (e->Op > kOpLiteral) {
      if (e->Op == kOpInvalid) return nullptr;
      take(e->Bits);
      e = e->Next + (buffer & BitMask(e->Op - 16));
    }
    take(e->Bits);
    return e;
  };

  int result = kNeedSlowPath;
  while (in <= last) {
    buffer |= LoadLittleEndian64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
    const TDecodeEntry* e = decode(literals + (buffer & literalMask));
    if (e == nullptr) {
      result = kBadData;
      break;
    }
    if (e->Op == kOpLiteral) {
      window[pos++] = static_cast<uint8_t>(e->Value);
      if (pos == kWindowSize) {
        history.Pos = pos;
        history.Wrap(entry);
        pos = 0;
      }
      // Literals come in runs; one more fits in the bits left (at least 41)
      // without a refill when its code ends in the root table.
      e = literals + (buffer & literalMask);
      if (e->Op != kOpLiteral) continue;
      take(e->Bits);
      window[pos++] = static_cast<uint8_t>(e->Value);
      if (pos == kWindowSize) {
        history.Pos = pos;
        history.Wrap(entry);
        pos = 0;
      }
      continue;
    }
    if (e->Op == kOpEndOfBlock) {
      result = kBlockDone;
      break;
    }
    const unsigned length = e->Value + take(e->Op);
    if (distances == nullptr) {
      result = kBadData;
      break;
    }
    e = decode(distances + (buffer & distanceMask));
    if (e == nullptr) {
      result = kBadData;
      break;
    }
    const unsigned d = (pos - e->Value - take(e->Op)) & (kWindowSize - 1);
    // Within the window, and short of its end, so no pass to the output is due.
    if (std::max(pos, d) + length < kWindowSize) {
      CopyForward(window + pos, window + d, length);
      pos += length;
    } else {
      history.Pos = pos;
      history.CopyMatch(entry, d, length, false);
      pos = history.Pos;
    }
  }

  const auto giveBack = std::min<unsigned>(count >> 3, static_cast<unsigned>(in - start));
  in -= giveBack;
  count -= 8 * giveBack;
  const auto used = static_cast<uint32_t>(in - start);
  entry.InputPos = in;
  entry.InputCount = static_cast<uint16_t>(entry.InputCount - used);
  entry.BytesToDeliver -= static_cast<int32_t>(used);
  if (used > 0) entry.LastInputByte = in[-1];
  bits.buffer = static_cast<uint32_t>(buffer & BitMask(static_cast<int>(count)));
  bits.count = static_cast<uint16_t>(count);
  history.Pos = pos;
  return result;
}

// Copies a stored block's bytes: those still in the bit buffer first, then
// whole runs from the input buffer, refilling through the byte-wise path.
void CopyStoredBytes(TBits& bits, THistory& history, unsigned length) {
  TEntryData& entry = bits.entry;
  while (length > 0 && bits.count >= 8) {
    history.Put(entry, static_cast<uint8_t>(bits.Take(8)));
    --length;
  }
  while (length > 0) {
    if (entry.InputCount == 0 || entry.BytesToDeliver <= 0) {
      history.Put(entry, static_cast<uint8_t>(bits.Take(8)));
      --length;
      continue;
    }
    const unsigned piece =
        std::min({length, static_cast<unsigned>(entry.InputCount),
                  static_cast<unsigned>(entry.BytesToDeliver), history.Size - history.Pos});
    std::memcpy(history.Window + history.Pos, entry.InputPos, piece);
    entry.LastInputByte = entry.InputPos[piece - 1];
    entry.InputPos += piece;
    entry.InputCount = static_cast<uint16_t>(entry.InputCount - piece);
    entry.BytesToDeliver -= static_cast<int32_t>(piece);
    history.Pos += piece;
    length -= piece;
    if (history.Pos == history.Size) history.Wrap(entry);
  }
}

// Decodes literals and matches until the end-of-block code.
int DecodeBlockData(TInflateState& state, const TDecodeEntry* literals,
                    const TDecodeEntry* distances, int literalBits, int distanceBits) {
  TBits bits{state.entry, state.bitBuffer, state.bitCount};
  THistory& history = state.history;
  if (literals == nullptr) return kBadData;
  for (;;) {
    const int fast = DecodeFast(bits, history, literals, distances, literalBits, distanceBits);
    if (fast == kBadData) return kBadData;
    if (fast == kBlockDone) break;
    const TDecodeEntry* e = DecodeSymbol(bits, literals, literalBits);
    if (e == nullptr) return kBadData;
    if (e->Op == kOpLiteral) {
      history.Put(state.entry, static_cast<uint8_t>(e->Value));
      continue;
    }
    if (e->Op == kOpEndOfBlock) break;
    const unsigned length = e->Value + bits.Take(e->Op);
    if (distances == nullptr) return kBadData;
    e = DecodeSymbol(bits, distances, distanceBits);
    if (e == nullptr) return kBadData;
    const auto d = static_cast<uint16_t>(history.Pos - e->Value - bits.Take(e->Op));
    history.CopyMatch(state.entry, d, length, false);
  }
  state.bitBuffer = bits.buffer;
  state.bitCount = bits.count;
  return kBlockDone;
}

int InflateStoredBlock(TInflateState& state) {
  TBits bits{state.entry, state.bitBuffer, state.bitCount};
  bits.Drop(bits.count % 8);
  const unsigned length = bits.Take(16);
  if ((~bits.Take(16) & 0xFFFF) != length) return kBadData;
  CopyStoredBytes(bits, state.history, length);
  state.bitBuffer = bits.buffer;
  state.bitCount = bits.count;
  return kBlockDone;
}

int InflateFixedBlock(TInflateState& state) {
  uint8_t lengths[288];
  std::memset(lengths, 8, 144);
  std::memset(lengths + 144, 9, 112);
  std::memset(lengths + 256, 7, 24);
  std::memset(lengths + 280, 8, 8);
  TTableHolder literals;
  int literalBits = 7;
  int result =
      BuildDecodeTable(lengths, 288, 257, kLengthBases, kLengthExtras, literals.root, literalBits);
  if (result != kTableComplete) return result;
  std::memset(lengths, 5, 30);
  TTableHolder distances;
  int distanceBits = 5;
  // Thirty 5-bit codes leave two patterns unused: incomplete, yet the format's own.
  result = BuildDecodeTable(lengths, 30, 0, kDistanceBases, kDistanceExtras, distances.root,
                            distanceBits);
  if (result > kTableIncomplete) return result;
  return DecodeBlockData(state, literals.root, distances.root, literalBits, distanceBits) ==
                 kBlockDone
             ? kBlockDone
             : kBadData;
}

// Reads the code lengths of a dynamic block's two codes, run-length coded
// with the code-length code; false for a bad code or a run past the end.
bool ReadCodeLengths(TBits& bits, const TDecodeEntry* table, int tableBits, uint8_t* lengths,
                     int total) {
  int previous = 0;
  for (int i = 0; i < total;) {
    bits.Need(tableBits);
    const TDecodeEntry& e = table[bits.buffer & BitMask(tableBits)];
    // A lone 1-bit code leaves its twin pattern meaning nothing; reading a
    // value from it would invent lengths.
    if (e.Op == kOpInvalid) return false;
    bits.Drop(e.Bits);
    const unsigned v = e.Value;
    if (v < 16) {
      lengths[i++] = static_cast<uint8_t>(v);
      previous = static_cast<int>(v);
      continue;
    }
    int repeat;
    int fill = 0;
    if (v == 16) {
      repeat = 3 + static_cast<int>(bits.Take(2));
      fill = previous;
    } else if (v == 17) {
      repeat = 3 + static_cast<int>(bits.Take(3));
      previous = 0;
    } else {
      repeat = 11 + static_cast<int>(bits.Take(7));
      previous = 0;
    }
    if (i + repeat > total) return false;
    std::memset(lengths + i, fill, static_cast<size_t>(repeat));
    i += repeat;
  }
  return true;
}

int InflateDynamicBlock(TInflateState& state) {
  TBits bits{state.entry, state.bitBuffer, state.bitCount};
  const int hlit = static_cast<int>(bits.Take(5)) + 257;
  const int hdist = static_cast<int>(bits.Take(5)) + 1;
  const int hclen = static_cast<int>(bits.Take(4)) + 4;
  if (hlit > 286 || hdist > 30) return kBadData;

  uint8_t lengths[316] = {};
  for (int i = 0; i < hclen; ++i) lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits.Take(3));
  {
    TTableHolder codeLengths;
    int codeLengthBits = 7;
    const int result =
        BuildDecodeTable(lengths, 19, 19, nullptr, nullptr, codeLengths.root, codeLengthBits);
    if (result != kTableComplete) return result;
    // All 19 lengths zero builds no table, and no length can be read with it.
    if (codeLengths.root == nullptr) return kBadData;
    if (!ReadCodeLengths(bits, codeLengths.root, codeLengthBits, lengths, hlit + hdist))
      return kBadData;
  }
  state.bitBuffer = bits.buffer;
  state.bitCount = bits.count;

  TTableHolder literals;
  int literalBits = 9;
  int result =
      BuildDecodeTable(lengths, hlit, 257, kLengthBases, kLengthExtras, literals.root, literalBits);
  if (result != kTableComplete) return result;
  TTableHolder distances;
  int distanceBits = 6;
  result = BuildDecodeTable(lengths + hlit, hdist, 0, kDistanceBases, kDistanceExtras,
                            distances.root, distanceBits);
  if (result != kTableComplete) return result;
  return DecodeBlockData(state, literals.root, distances.root, literalBits, distanceBits) ==
                 kBlockDone
             ? kBlockDone
             : kBadData;
}

// One block; anything the data path raises inside it stops the entry like
// bad data, except a cancelled disk change and a destination that refuses the
// output (a full disk), which end the whole operation: neither says anything
// about the entry's data, and a full disk must not pass for a bad CRC or a
// wrong password.
int InflateBlock(TInflateState& state, bool& lastBlock) {
  try {
    TBits bits{state.entry, state.bitBuffer, state.bitCount};
    lastBlock = bits.Take(1) != 0;
    const unsigned type = bits.Take(2);
    state.bitBuffer = bits.buffer;
    state.bitCount = bits.count;
    switch (type) {
      case 0:
        return InflateStoredBlock(state);
      case 1:
        return InflateFixedBlock(state);
      case 2:
        return InflateDynamicBlock(state);
      default:
        return kBadBlockType;
    }
  } catch (const EUserCanceled&) {
    throw;
  } catch (const ECantWriteUCF&) {
    throw;
  } catch (...) {
    return kBadData;
  }
}

}  // namespace

void InflateEntry(TEntryData& entry) {
  TInflateState state{entry, THistory{entry.WorkArea, kWindowSize}};
  bool lastBlock = false;
  do {
    if (InflateBlock(state, lastBlock) != kBlockDone) return;
  } while (!lastBlock);
  CopyWindowToOutput(entry, static_cast<int>(state.history.Pos));
  entry.FlushOutput();
}
