#include "unzip/decompress/inflate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#include "unzip/decompress/bit_input.h"
#include "unzip/decompress/decode_table.h"
#include "unzip/decompress/flat_decode_table.h"
#include "unzip/decompress/window_copy.h"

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

// The two flat tables of one block, built on the first entry to the fast path.
struct TFastTables {
  TFlatDecodeTable literals;
  TFlatDecodeTable distances;
  bool built = false;
};

// The state that one entry's blocks hand on to each other.
struct TInflateState {
  TEntryData& entry;
  THistory history;
  uint32_t bitBuffer = 0;
  uint16_t bitCount = 0;
  TFastTables fast;  // rebuilt for every block; kept for its storage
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

// Widest flat roots: wide enough that nearly every code ends in the root, small
// enough that the tables stay in the first-level cache beside the window.
constexpr int kFlatLiteralBits = 10;
constexpr int kFlatDistanceBits = 8;
// A refill leaves at least 56 bits: one literal of up to 15 bits and two more
// that end in the root table.
static_assert(15 + 2 * kFlatLiteralBits <= 56);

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

inline uint64_t LowBits(uint64_t v, unsigned n) { return v & ((uint64_t{1} << n) - 1); }

// The extra bits of a length or distance entry, which follow its code bits.
inline unsigned ExtraValue(uint64_t buffer, uint32_t e) {
  const unsigned taken = FlatCodeBits(e);
  return static_cast<unsigned>(LowBits(buffer, taken) >> (taken - FlatExtraBits(e)));
}

// A match of up to 258 bytes whose source lies at least 8 bytes away, both
// ends at least 8 bytes short of the window's end. Eight-byte moves never
// read a byte this copy still has to write; a copy shorter than 8 writes back
// the bytes beyond its end as they were, since they are still live history.
inline void CopyFarMatch(uint8_t* dst, const uint8_t* src, unsigned n) {
  uint64_t v;
  std::memcpy(&v, src, 8);
  if (n < 8) {
    uint64_t old;
    std::memcpy(&old, dst, 8);
    const uint64_t keep = ~uint64_t{0} << (8 * n);
    v = (v & ~keep) | (old & keep);
    std::memcpy(dst, &v, 8);
    return;
  }
  std::memcpy(dst, &v, 8);
  if (n > 16) {
    for (unsigned i = 8; i + 8 < n; i += 8) {
      std::memcpy(&v, src + i, 8);
      std::memcpy(dst + i, &v, 8);
    }
  }
  std::memcpy(&v, src + n - 8, 8);
  std::memcpy(dst + n - 8, &v, 8);
}

// What the call-free decoding loop hands back, with the reason it stopped.
struct TFastCursor {
  const uint8_t* in;
  uint64_t buffer;
  unsigned count;
  unsigned pos;
  unsigned length = 0;    // kMatch: the match that needs the careful copy
  unsigned distance = 0;  // and its distance
};

enum class TFastStop {
  kInputLow,
  kWindowFull,   // the window's last byte was just written
  kMatch,        // a match to copy through the history's careful path
  kBlockDone,    // end-of-block code taken
  kBadLiteral,   // invalid literal/length pattern; its bits are still in the buffer
  kBadDistance,  // invalid distance pattern, likewise
  kNoDistances,  // a length code in a block without distance codes
};

// A match whose source lies 1 to 7 bytes back: the bytes repeat with that
// period, so each one is final before it is read again.
inline void CopyNearMatch(uint8_t* dst, const uint8_t* src, unsigned n) {
  for (unsigned i = 0; i < n; ++i) dst[i] = src[i];
}

// The hot loop: no call inside, so that its state stays in registers. It
// stops for everything that needs the history's or the entry's routines.
TFastStop RunFast(TFastCursor& cursor, const uint8_t* const last, uint8_t* const window,
                  const uint32_t* const literals, const uint64_t literalMask,
                  const uint32_t* const distances, const uint64_t distanceMask) {
  const uint8_t* in = cursor.in;
  uint64_t buffer = cursor.buffer;
  unsigned count = cursor.count;
  unsigned pos = cursor.pos;
  auto drop = [&](unsigned n) {
    buffer >>= n;
    count -= n;
  };
  // The final entry for the code at the bottom of the buffer; a link's bits are
  // dropped, except before an invalid pattern.
  auto resolve = [&](const uint32_t* table, uint32_t e) {
    if ((e & kFlatLink) == 0) return e;
    const unsigned skip = FlatCodeBits(e);
    const uint32_t sub = table[FlatValue(e) + LowBits(buffer >> skip, FlatExtraBits(e))];
    if ((sub & kFlatInvalid) == 0) drop(skip);
    return sub;
  };
  TFastStop stop = TFastStop::kInputLow;
  while (in <= last) {
    // The root entry needs no refill when the buffer holds a root's width of
    // bits, as it nearly always does: its load then overlaps the refill.
    uint32_t e = literals[buffer & literalMask];
    const bool early = (literalMask >> count) == 0;
    buffer |= LoadLittleEndian64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
    if (!early) [[unlikely]]
      e = literals[buffer & literalMask];
    e = resolve(literals, e);
    if (static_cast<int32_t>(e) < 0) {
      drop(FlatCodeBits(e));
      window[pos++] = static_cast<uint8_t>(e >> 16);
      // Literals come in runs; two more fit in the bits left (at least 41)
      // without a refill when their codes end in the root table. More per
      // refill measured slower on text.
      e = literals[buffer & literalMask];
      if (static_cast<int32_t>(e) >= 0 || pos == kWindowSize) goto literalsDone;
      drop(FlatCodeBits(e));
      window[pos++] = static_cast<uint8_t>(e >> 16);
      e = literals[buffer & literalMask];
      if (static_cast<int32_t>(e) >= 0 || pos == kWindowSize) goto literalsDone;
      drop(FlatCodeBits(e));
      window[pos++] = static_cast<uint8_t>(e >> 16);
    literalsDone:
      if (pos == kWindowSize) {
        stop = TFastStop::kWindowFull;
        break;
      }
      continue;
    }
    if ((e & (kFlatEndOfBlock | kFlatInvalid)) != 0) {
      if ((e & kFlatInvalid) != 0) {
        stop = TFastStop::kBadLiteral;
      } else {
        drop(FlatCodeBits(e));
        stop = TFastStop::kBlockDone;
      }
      break;
    }
    const unsigned length = FlatValue(e) + ExtraValue(buffer, e);
    drop(FlatCodeBits(e));
    if (distances == nullptr) {
      stop = TFastStop::kNoDistances;
      break;
    }
    e = resolve(distances, distances[buffer & distanceMask]);
    if ((e & kFlatInvalid) != 0) {
      stop = TFastStop::kBadDistance;
      break;
    }
    const unsigned distance = FlatValue(e) + ExtraValue(buffer, e);
    drop(FlatCodeBits(e));
    const unsigned from = (pos - distance) & (kWindowSize - 1);
    // Both ends short of the window's end: no pass to the output is due, and
    // the eight-byte moves stay inside the window.
    if (std::max(pos, from) + std::max(length, 8u) < kWindowSize) {
      if (distance >= 8 && kWindowSize - distance >= 8) {
        CopyFarMatch(window + pos, window + from, length);
        pos += length;
        continue;
      }
      if (distance <= pos) {
        CopyNearMatch(window + pos, window + from, length);
        pos += length;
        continue;
      }
    }
    cursor.length = length;
    cursor.distance = distance;
    stop = TFastStop::kMatch;
    break;
  }
  cursor.in = in;
  cursor.buffer = buffer;
  cursor.count = count;
  cursor.pos = pos;
  return stop;
}

// Decodes symbols straight from the input buffer while it holds enough of the
// entry's bytes, with a 64-bit bit buffer refilled once per symbol: a length
// and distance pair needs at most 48 bits. On the way out the whole bytes not
// yet used go back to the input buffer, so the bit state is the one the
// byte-wise path would have. Returns kBlockDone at the end-of-block code,
// kBadData for an invalid code, kNeedSlowPath when the input runs low.
int DecodeFast(TBits& bits, THistory& history, TFastTables& fast, const TDecodeEntry* literals,
               const TDecodeEntry* distances, int literalBits, int distanceBits) {
  TEntryData& entry = bits.entry;
  if (entry.BytesToDeliver <= 0) return kNeedSlowPath;
  const uint32_t available =
      static_cast<uint32_t>(std::min<int64_t>(entry.InputCount, entry.BytesToDeliver));
  if (available < kFastInputMargin) return kNeedSlowPath;
  if (!fast.built) {
    fast.literals.Build(literals, literalBits, kFlatLiteralBits);
    fast.distances.Build(distances, distanceBits, kFlatDistanceBits);
    fast.built = true;
  }
  if (fast.literals.Empty() || (distances != nullptr && fast.distances.Empty()))
    return kNeedSlowPath;
  const uint8_t* const start = entry.InputPos;
  const uint8_t* const last = start + available - 8;
  TFastCursor cursor{start, bits.buffer, bits.count, history.Pos};
  // Follows chained links to the final entry and drops its code bits, as the
  // byte-wise path does before it fails on an invalid pattern.
  auto dropInvalid = [&](const TDecodeEntry* table, int tableBits) {
    const TDecodeEntry* e = table + (cursor.buffer & BitMask(tableBits));
    while (e->Op > kOpLiteral && e->Op != kOpInvalid) {
      cursor.buffer >>= e->Bits;
      cursor.count -= e->Bits;
      e = e->Next + (cursor.buffer & BitMask(e->Op - 16));
    }
  };

  int result = kNeedSlowPath;
  for (bool going = true; going;) {
    const TFastStop stop = RunFast(cursor, last, history.Window, fast.literals.Entries(),
                                   BitMask(fast.literals.RootBits()),
                                   distances == nullptr ? nullptr : fast.distances.Entries(),
                                   BitMask(fast.distances.RootBits()));
    going = false;
    switch (stop) {
      case TFastStop::kInputLow:
        break;
      case TFastStop::kWindowFull:
        history.Wrap(entry);
        cursor.pos = 0;
        going = true;
        break;
      case TFastStop::kMatch:
        history.Pos = cursor.pos;
        history.CopyMatch(entry, cursor.pos - cursor.distance, cursor.length, false);
        cursor.pos = history.Pos;
        going = true;
        break;
      case TFastStop::kBlockDone:
        result = kBlockDone;
        break;
      case TFastStop::kBadLiteral:
        dropInvalid(literals, literalBits);
        result = kBadData;
        break;
      case TFastStop::kBadDistance:
        dropInvalid(distances, distanceBits);
        result = kBadData;
        break;
      case TFastStop::kNoDistances:
        result = kBadData;
        break;
    }
  }

  const uint8_t* in = cursor.in;
  unsigned count = cursor.count;
  const auto giveBack = std::min<unsigned>(count >> 3, static_cast<unsigned>(in - start));
  in -= giveBack;
  count -= 8 * giveBack;
  const auto used = static_cast<uint32_t>(in - start);
  entry.InputPos = in;
  entry.InputCount = static_cast<uint16_t>(entry.InputCount - used);
  entry.BytesToDeliver -= static_cast<int32_t>(used);
  if (used > 0) entry.LastInputByte = in[-1];
  bits.buffer = static_cast<uint32_t>(cursor.buffer & BitMask(static_cast<int>(count)));
  bits.count = static_cast<uint16_t>(count);
  history.Pos = cursor.pos;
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
                  static_cast<unsigned>(std::min<int64_t>(entry.BytesToDeliver, UINT32_MAX)),
                  history.Size - history.Pos});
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
// fastTables holds the flat forms of the block's tables, or is built from them when first needed.
int DecodeBlockData(TInflateState& state, TFastTables& fastTables, const TDecodeEntry* literals,
                    const TDecodeEntry* distances, int literalBits, int distanceBits) {
  TBits bits{state.entry, state.bitBuffer, state.bitCount};
  THistory& history = state.history;
  if (literals == nullptr) return kBadData;
  for (;;) {
    const int fast =
        DecodeFast(bits, history, fastTables, literals, distances, literalBits, distanceBits);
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

// The fixed code's tables and their flat forms, the same for every fixed block: built on the
// first one and kept for the process, where both threads only read them. An entry of a few
// bytes is mostly one fixed block, and building them took longer than decoding it.
struct TFixedTables {
  TTableHolder literals;
  TTableHolder distances;
  int literalBits = 7;
  int distanceBits = 5;
  TFastTables fast;
};

std::atomic<TFixedTables*> fixedTables{nullptr};

// The kept tables, or nullptr with the builder's result when they could not be built; nothing
// is kept then, and the next fixed block tries again.
TFixedTables* FixedTables(int& result) {
  if (TFixedTables* kept = fixedTables.load(std::memory_order_acquire)) return kept;
  auto built = std::make_unique<TFixedTables>();
  uint8_t lengths[288];
  std::memset(lengths, 8, 144);
  std::memset(lengths + 144, 9, 112);
  std::memset(lengths + 256, 7, 24);
  std::memset(lengths + 280, 8, 8);
  result = BuildDecodeTable(lengths, 288, 257, kLengthBases, kLengthExtras, built->literals.root,
                            built->literalBits);
  if (result != kTableComplete) return nullptr;
  std::memset(lengths, 5, 30);
  // Thirty 5-bit codes leave two patterns unused: incomplete, yet the format's own.
  result = BuildDecodeTable(lengths, 30, 0, kDistanceBases, kDistanceExtras,
                            built->distances.root, built->distanceBits);
  if (result > kTableIncomplete) return nullptr;
  built->fast.literals.Build(built->literals.root, built->literalBits, kFlatLiteralBits);
  built->fast.distances.Build(built->distances.root, built->distanceBits, kFlatDistanceBits);
  built->fast.built = true;
  TFixedTables* kept = nullptr;
  // Another thread's tables, built meanwhile, win; these go.
  if (!fixedTables.compare_exchange_strong(kept, built.get(), std::memory_order_acq_rel))
    return kept;
  return built.release();
}

int InflateFixedBlock(TInflateState& state) {
  int result = kTableComplete;
  TFixedTables* fixed = FixedTables(result);
  if (fixed == nullptr) return result;
  return DecodeBlockData(state, fixed->fast, fixed->literals.root, fixed->distances.root,
                         fixed->literalBits, fixed->distanceBits) == kBlockDone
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
  state.fast.built = false;
  return DecodeBlockData(state, state.fast, literals.root, distances.root, literalBits,
                         distanceBits) == kBlockDone
             ? kBlockDone
             : kBadData;
}

// One block; anything the data path raises inside it stops the entry like
// bad data, except a cancelled disk change and a destination that refuses the
// output (a full disk), which end the whole operation: neither says anything
// about the entry's data, and a full disk must not pass for a bad CRC or a
// wrong password.
int InflateBlock(TInflateState& state, bool& lastBlock) {
  int result = kBadData;
  RunInsideBlock([&] {
    TBits bits{state.entry, state.bitBuffer, state.bitCount};
    lastBlock = bits.Take(1) != 0;
    const unsigned type = bits.Take(2);
    state.bitBuffer = bits.buffer;
    state.bitCount = bits.count;
    switch (type) {
      case 0:
        result = InflateStoredBlock(state);
        break;
      case 1:
        result = InflateFixedBlock(state);
        break;
      case 2:
        result = InflateDynamicBlock(state);
        break;
      default:
        result = kBadBlockType;
        break;
    }
  });
  return result;
}

}  // namespace

bool InflateEntry(TEntryData& entry) {
  TInflateState state{entry, THistory{entry.WorkArea, kWindowSize}, 0, 0, {}};
  bool lastBlock = false;
  do {
    if (InflateBlock(state, lastBlock) != kBlockDone) return false;
  } while (!lastBlock);
  // The window holds less than a full window here: no flush but the last one.
  CopyWindowToOutput(entry, static_cast<int>(state.history.Pos));
  entry.FlushOutput();
  return true;
}
