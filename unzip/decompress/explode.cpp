#include "unzip/decompress/explode.h"

#include <cstring>

#include "unzip/decompress/bit_input.h"
#include "unzip/decompress/decode_table.h"
#include "unzip/decompress/window_copy.h"

namespace {

constexpr int kTreeBad = 4;
constexpr int kInvalidCode = 1;
constexpr unsigned kWindowSize = 32768;
constexpr int32_t kWideDistanceLookupAbove = 200000;

// One tree's decoding table, released on every way out.
struct TTree {
  TTree() = default;
  TTree(const TTree&) = delete;
  TTree& operator=(const TTree&) = delete;
  ~TTree() { ReleaseDecodeTable(root); }
  TDecodeEntry* root = nullptr;
  int lookupBits = 0;
};

// Bases and extra bits of the length and distance trees: code 63 of the
// length tree is followed by one more byte of length.
struct TTreeLists {
  uint16_t lengthBases[64];
  uint16_t distanceBases[64];
  uint16_t extras[64];

  TTreeLists(bool literalTree, bool bigDictionary) {
    for (uint16_t code = 0; code < 64; ++code) {
      lengthBases[code] = static_cast<uint16_t>(code + (literalTree ? 3 : 2));
      distanceBases[code] = static_cast<uint16_t>(1 + code * (bigDictionary ? 128 : 64));
      extras[code] = code == 63 ? 8 : 0;
    }
  }
};

// Reads a tree from the input and builds its table; false for a tree whose
// runs miss the symbol count or whose code is not complete.
bool ReadTree(TEntryData& entry, TTree& tree, int symbols, int s, const uint16_t* bases,
              const uint16_t* extras, int lookupBits) {
  uint8_t lengths[256];
  if (ReadTreeLengths(entry, lengths, symbols) != 0) return false;
  tree.lookupBits = lookupBits;
  return BuildDecodeTable(lengths, symbols, s, bases, extras, tree.root, tree.lookupBits) ==
         kTableComplete;
}

// The coded data, read through a bit buffer of its own. Tables are indexed
// with the complement of the buffered bits: the trees' codes are sent inverted.
class TExploder {
 public:
  TExploder(TEntryData& entry, bool bigDictionary)
      : entry_(entry), history_{entry.WorkArea, kWindowSize}, lowBits_(bigDictionary ? 7 : 6) {}

  int Run(const TTree* literals, const TTree& lengths, const TTree& distances) {
    int64_t remaining = entry_.UncompressedSize;
    while (remaining > 0) {
      if (Take(1) != 0) {
        --remaining;
        unsigned c;
        if (literals != nullptr) {
          const TDecodeEntry* e = Decode(*literals);
          if (e == nullptr) return kInvalidCode;
          c = e->Value;
        } else {
          c = Take(8);
        }
        history_.Put(entry_, static_cast<uint8_t>(c));
        continue;
      }
      const unsigned low = Take(lowBits_);
      const TDecodeEntry* e = Decode(distances);
      if (e == nullptr) return kInvalidCode;
      const auto d = static_cast<uint16_t>(history_.Pos - low - e->Value);
      e = Decode(lengths);
      if (e == nullptr) return kInvalidCode;
      unsigned length = e->Value;
      if (e->Op != 0) length += Take(8);
      // A match may run past the uncompressed size; it is written whole and
      // the size check of the output decides.
      remaining -= static_cast<int32_t>(length);
      history_.CopyMatch(entry_, d, length, true);
    }
    CopyWindowToOutput(entry_, static_cast<int>(history_.Pos));
    return 0;
  }

 private:
  unsigned Take(int n) {
    EnsureBits(entry_, n, buffer_, count_);
    const unsigned value = buffer_ & BitMask(n);
    DropBits(n, buffer_, count_);
    return value;
  }

  const TDecodeEntry* Decode(const TTree& tree) {
    EnsureBits(entry_, tree.lookupBits, buffer_, count_);
    const TDecodeEntry* e = tree.root + (~buffer_ & BitMask(tree.lookupBits));
    while (e->Op > kOpLiteral) {
      if (e->Op == kOpInvalid) return nullptr;
      DropBits(e->Bits, buffer_, count_);
      const int width = e->Op - 16;
      EnsureBits(entry_, width, buffer_, count_);
      e = e->Next + (~buffer_ & BitMask(width));
    }
    DropBits(e->Bits, buffer_, count_);
    return e;
  }

  TEntryData& entry_;
  THistory history_;
  int lowBits_;
  uint32_t buffer_ = 0;
  uint16_t count_ = 0;
};

}  // namespace

int ReadTreeLengths(TEntryData& entry, uint8_t* lengths, int count) {
  // Past the end of the data the last byte is read again; the run check
  // below then ends the tree.
  entry.ReadInputByte(entry.LastInputByte);
  const int runs = (entry.LastInputByte & 0xFF) + 1;
  int filled = 0;
  for (int i = 0; i < runs; ++i) {
    entry.ReadInputByte(entry.LastInputByte);
    const int length = (entry.LastInputByte & 0x0F) + 1;
    const int repeat = ((entry.LastInputByte >> 4) & 0x0F) + 1;
    if (filled + repeat > count) return kTreeBad;
    std::memset(lengths + filled, length, static_cast<size_t>(repeat));
    filled += repeat;
  }
  return filled == count ? 0 : kTreeBad;
}

void ExplodeEntry(TEntryData& entry, uint16_t generalPurposeFlags) {
  const bool bigDictionary = (generalPurposeFlags & kImplode8KDictionary) != 0;
  const bool literalTree = (generalPurposeFlags & kImplodeLiteralTree) != 0;
  const int distanceBits = entry.BytesToDeliver > kWideDistanceLookupAbove ? 8 : 7;
  const TTreeLists lists(literalTree, bigDictionary);

  TTree literals, lengths, distances;
  if (literalTree && !ReadTree(entry, literals, 256, 256, nullptr, nullptr, 9)) return;
  if (!ReadTree(entry, lengths, 64, 0, lists.lengthBases, lists.extras, 7)) return;
  if (!ReadTree(entry, distances, 64, 0, lists.distanceBases, lists.extras, distanceBits)) return;

  TExploder exploder(entry, bigDictionary);
  // An invalid code loses what is still in the history window; what already
  // reached the output window is flushed either way.
  exploder.Run(literalTree ? &literals : nullptr, lengths, distances);
  ReleaseDecodeTable(literals.root);
  ReleaseDecodeTable(lengths.root);
  ReleaseDecodeTable(distances.root);
  entry.FlushOutput();
}
