/*
 * Decodes reduced entries in two layers. Each coded byte is read either raw or as an index into
 * the follower set of the previous coded byte. TExpander then turns these bytes into plain bytes,
 * escaped 144s and length-distance matches in the 16 KiB history window. The follower sets are
 * read first into the part of WorkArea behind that window.
 */
#include "unzip/decompress/unreduce.h"

#include <bit>

#include "unzip/decompress/bit_input.h"
#include "unzip/decompress/window_copy.h"

namespace {

constexpr unsigned kWindowSize = 16384;
constexpr int kRowSize = 64;
constexpr uint8_t kEscape = 144;

// Bits of a follower index for a set of n bytes (n >= 1).
int IndexBits(unsigned n) { return n <= 2 ? 1 : std::bit_width(n - 1); }

// The expansion layer: plain bytes, 144 0 for a literal 144, and
// 144 V [extra length] D for a match.
class TExpander {
 public:
  TExpander(TEntryData& entry, int factor)
      : entry_(entry),
        history_{entry.WorkArea, kWindowSize},
        lengthMask_((1u << (8 - factor)) - 1),
        distanceShift_(8 - factor),
        distanceMask_((1u << factor) - 1) {}

  // Feeds one decoded byte; remaining counts the bytes still to produce.
  void Feed(unsigned c, int64_t& remaining) {
    switch (state_) {
      case 0:
        if (c == kEscape) {
          state_ = 1;
        } else {
          history_.Put(entry_, static_cast<uint8_t>(c));
          --remaining;
        }
        break;
      case 1:
        if (c == 0) {
          history_.Put(entry_, kEscape);
          --remaining;
          state_ = 0;
        } else {
          v_ = c;
          length_ = c & lengthMask_;
          // A length field with all its low 8 - factor bits set takes one more byte to add to it;
          // any other length means the next byte is already the distance byte D.
          state_ = length_ == lengthMask_ ? 2 : 3;
        }
        break;
      case 2:
        length_ += c;
        state_ = 3;
        break;
      default: {
        const unsigned length = length_ + 3;
        // For factor 1, V = 133 gives length (133 & 127) + 3 = 8 and high distance bits (133 >> 7)
        // & 1 = 1, so D = 9 yields distance 256 + 9 + 1 = 266.
        const unsigned distance = ((v_ >> distanceShift_) & distanceMask_) * 256 + c + 1;
        remaining -= static_cast<int32_t>(length);
        history_.CopyMatch(entry_, (history_.Pos - distance) & 0xFFFF, length, true);
        state_ = 0;
      }
    }
  }

  void Finish() { CopyWindowToOutput(entry_, static_cast<int>(history_.Pos)); }

 private:
  TEntryData& entry_;
  THistory history_;
  unsigned lengthMask_;
  int distanceShift_;
  unsigned distanceMask_;
  int state_ = 0;
  unsigned v_ = 0;
  unsigned length_ = 0;
};

}  // namespace

void ReadFollowerSets(TEntryData& entry, uint8_t* sizes) {
  uint8_t* rows = entry.WorkArea + kWindowSize;
  for (int x = 255; x >= 0; --x) {
    sizes[x] = TakeByteBits(entry, 6);
    for (int i = 0; i < sizes[x]; ++i) rows[x * kRowSize + i] = TakeByteBits(entry, 8);
  }
}

void UnreduceEntry(TEntryData& entry, int factor) {
  // Any other factor leaves the entry with no output and no flush.
  if (factor < 1 || factor > 4) return;
  uint8_t sizes[256];
  ReadFollowerSets(entry, sizes);
  const uint8_t* rows = entry.WorkArea + kWindowSize;
  TExpander expander(entry, factor);
  int64_t remaining = entry.UncompressedSize;
  unsigned last = 0;
  while (remaining > 0) {
    unsigned c;
    const unsigned n = sizes[last];
    // An empty set or a 1 flag means a raw 8-bit byte; a 0 flag indexes the set with IndexBits(n)
    // bits, for example 3 bits when n = 5.
    if (n == 0 || TakeByteBits(entry, 1) == 1)
      c = TakeByteBits(entry, 8);
    else
      c = rows[last * kRowSize + TakeByteBits(entry, IndexBits(n))];
    expander.Feed(c, remaining);
    // The next set is keyed on this coded byte before expansion, so escape, length and distance
    // bytes select sets as well.
    last = c;
  }
  expander.Finish();
  entry.FlushOutput();
}
