#include "unzip/decompress/decode_table.h"

#include <algorithm>
#include <new>

#include "unzip/decompress/bit_input.h"
#include "unzip/decompress/decoder_messages.h"

namespace {

constexpr int kMaxCodeLength = 16;
constexpr int kMaxSymbols = 288;

using TLengthCounts = int[kMaxCodeLength + 1];

// Checks that the code fits its bit patterns. The free-pattern count is kept
// in 16 bits on purpose: codes whose free space would overflow it are refused
// as over-subscribed, which is how this format's readers have always behaved.
// Returns the patterns left over at the longest length, or -1.
int FreePatterns(const TLengthCounts& count, int shortest, int longest) {
  int16_t y = static_cast<int16_t>(1 << shortest);
  for (int j = shortest; j < longest; ++j) {
    y = static_cast<int16_t>(y - count[j]);
    if (y < 0) return -1;
    y = static_cast<int16_t>(y * 2);
  }
  y = static_cast<int16_t>(y - count[longest]);
  return y < 0 ? -1 : y;
}

// One open table on the path of the code being placed.
struct TOpenTable {
  TDecodeEntry* Table;
  int Width;        // index bits
  int Depth;        // code bits consumed by the tables above
  uint32_t Prefix;  // those bits, as they lie in the buffer
};

class TTableBuilder {
 public:
  TTableBuilder(const int* count, int longest, int lookupBits)
      : count_(count), longest_(longest), lookupBits_(lookupBits) {}

  // Allocates a table of 2^width entries behind a header that chains it to
  // the tables allocated after it; returns nullptr when memory runs out.
  TDecodeEntry* Allocate(int width, TDecodeEntry*& root) {
    const size_t size = (size_t{1} << width) + 1;
    TDecodeEntry* block = new (std::nothrow) TDecodeEntry[size];
    if (block == nullptr) return nullptr;
    for (size_t i = 1; i < size; ++i) block[i].Op = kOpInvalid;
    if (lastHeader_ == nullptr)
      root = block + 1;
    else
      lastHeader_->Next = block + 1;
    lastHeader_ = block;
    return block + 1;
  }

  // Index width of a sub-table opened at depth for a code of length len, with
  // codesLeft codes of that length still to place: as small as the codes
  // still to come allow, never above the root width or the longest code.
  int SubTableWidth(int len, int depth, int codesLeft) const {
    const int limit = std::min(lookupBits_, longest_ - depth);
    int j = len - depth;
    if (j >= limit) return limit;
    uint32_t free = uint32_t{1} << j;
    if (free <= static_cast<uint32_t>(codesLeft)) return j;
    free -= static_cast<uint32_t>(codesLeft);
    int nextLength = len;
    while (++j < limit) {
      free <<= 1;
      ++nextLength;
      if (free <= static_cast<uint32_t>(count_[nextLength])) break;
      free -= static_cast<uint32_t>(count_[nextLength]);
    }
    return j;
  }

 private:
  const int* count_;
  int longest_;
  int lookupBits_;
  TDecodeEntry* lastHeader_ = nullptr;
};

// The decoded meaning of symbol v, or of a filler pattern when v < 0.
TDecodeEntry SymbolEntry(int v, int s, const uint16_t* bases, const uint16_t* extras) {
  TDecodeEntry e;
  if (v < 0) {
    e.Op = kOpInvalid;
    e.Value = 0;
  } else if (v < s) {
    e.Op = v < 256 ? kOpLiteral : kOpEndOfBlock;
    e.Value = static_cast<uint16_t>(v);
  } else {
    e.Op = static_cast<uint8_t>(extras[v - s] & 0xFF);
    e.Value = bases[v - s];
  }
  return e;
}

// The next canonical code of the same length, in buffer (bit-reversed) order.
uint32_t NextReversedCode(uint32_t code, int len) {
  uint32_t bit = uint32_t{1} << (len - 1);
  while ((code & bit) != 0) {
    code ^= bit;
    bit >>= 1;
  }
  return code ^ bit;
}

}  // namespace

int BuildDecodeTable(const uint8_t* lengths, int n, int s, const uint16_t* bases,
                     const uint16_t* extras, TDecodeEntry*& root, int& lookupBits) {
  root = nullptr;
  if (n < 0 || n > kMaxSymbols) return kTableIncomplete;
  TLengthCounts count = {};
  for (int i = 0; i < n; ++i) {
    if (lengths[i] > kMaxCodeLength) return kTableOversubscribed;
    ++count[lengths[i]];
  }
  if (count[0] == n) {
    lookupBits = 0;
    return kTableComplete;
  }
  int shortest = 1;
  while (count[shortest] == 0) ++shortest;
  int longest = kMaxCodeLength;
  while (count[longest] == 0) --longest;
  const int width = std::min(std::max(lookupBits, shortest), longest);
  lookupBits = width;

  const int leftOver = FreePatterns(count, shortest, longest);
  if (leftOver < 0) return kTableOversubscribed;
  count[longest] += leftOver;  // filler patterns, placed last, decode as invalid

  // Symbols in canonical order: by length, then by number.
  int sorted[kMaxSymbols];
  int offsets[kMaxCodeLength + 2] = {};
  for (int len = 1; len <= kMaxCodeLength; ++len)
    offsets[len + 1] = offsets[len] + (len == longest ? count[len] - leftOver : count[len]);
  const int realCodes = offsets[kMaxCodeLength + 1];
  for (int v = 0; v < n; ++v)
    if (lengths[v] != 0) sorted[offsets[lengths[v]]++] = v;

  TTableBuilder builder(count, longest, width);
  TOpenTable open[kMaxCodeLength + 1];
  int top = -1;
  int placed = 0;
  uint32_t code = 0;
  for (int len = shortest; len <= longest; ++len) {
    for (int codesLeft = count[len]; codesLeft > 0; --codesLeft) {
      while (top < 0 || len > open[top].Depth + open[top].Width) {
        const int depth = top < 0 ? 0 : open[top].Depth + open[top].Width;
        const int bits = top < 0 ? width : builder.SubTableWidth(len, depth, codesLeft);
        TDecodeEntry* table = builder.Allocate(bits, root);
        if (table == nullptr) {
          ReleaseDecodeTable(root);
          ReportDecoderOutOfMemory();
          return kTableOutOfMemory;
        }
        if (top >= 0) {
          TDecodeEntry& link =
              open[top].Table[(code >> open[top].Depth) & BitMask(open[top].Width)];
          link.Op = static_cast<uint8_t>(16 + bits);
          link.Bits = static_cast<uint8_t>(open[top].Width);
          link.Next = table;
        }
        open[++top] = {table, bits, depth, code & BitMask(depth)};
      }
      const TOpenTable& t = open[top];
      TDecodeEntry e = SymbolEntry(placed < realCodes ? sorted[placed] : -1, s, bases, extras);
      ++placed;
      e.Bits = static_cast<uint8_t>(len - t.Depth);
      for (uint32_t i = code >> t.Depth; i < (uint32_t{1} << t.Width); i += uint32_t{1} << e.Bits)
        t.Table[i] = e;
      code = NextReversedCode(code, len);
      while (top > 0 && (code & BitMask(open[top].Depth)) != open[top].Prefix) --top;
    }
  }
  return (leftOver != 0 && longest != 1) ? kTableIncomplete : kTableComplete;
}

void ReleaseDecodeTable(TDecodeEntry*& root) {
  TDecodeEntry* table = root;
  root = nullptr;
  while (table != nullptr) {
    TDecodeEntry* header = table - 1;
    table = header->Next;
    delete[] header;
  }
}
