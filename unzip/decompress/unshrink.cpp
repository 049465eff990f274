#include "unzip/decompress/unshrink.h"

#include <algorithm>
#include <cstring>

#include "unzip/decompress/bit_input.h"

namespace {

constexpr int kCodes = 8193;  // 0..8192; 8192 stands for "no free code"
constexpr int kFirstFree = 257;
constexpr int kNoFreeCode = 8192;
constexpr int kControlCode = 256;
constexpr int kStackSize = 8192;
constexpr int kMaxCodeWidth = 13;
constexpr int16_t kFreeCode = -1;
constexpr uint16_t kMarked = 0x8000;

// The dictionary laid out in WorkArea: prefix codes, last bytes, and the
// stack on which a string is spelled backwards.
class TShrinkDictionary {
 public:
  explicit TShrinkDictionary(uint8_t* workArea)
      : prefix_(reinterpret_cast<int16_t*>(workArea)),
        suffix_(workArea + kCodes * sizeof(int16_t)),
        stack_(suffix_ + kCodes) {
    static_assert(kCodes * sizeof(int16_t) + kCodes + kStackSize <= kWorkAreaSize);
    for (int c = 0; c < 256; ++c) {
      prefix_[c] = 0;
      suffix_[c] = static_cast<uint8_t>(c);
    }
    std::fill(prefix_ + 256, prefix_ + kCodes, kFreeCode);
    // A damaged stream may use the control code as a string (as its first
    // code, or as a prefix); it then stands for its low byte, as the first
    // code does, never for what an earlier entry left in WorkArea.
    suffix_[kControlCode] = 0;
  }

  bool IsFree(unsigned code) const { return prefix_[code] == kFreeCode; }

  // Spells the string of code (received) on the stack, last byte first.
  // Returns false when the walk would overrun the stack, which only a
  // damaged stream (a free code whose predecessor is free too, or a prefix
  // cycle) can make it do.
  bool Spell(unsigned code, unsigned previous, uint8_t& finchar) {
    top_ = kStackSize;
    if (IsFree(code)) {
      stack_[--top_] = finchar;  // the string being defined: previous + its first byte
      code = previous;
    }
    while (code >= kFirstFree) {
      if (top_ == 0) return false;
      if (IsFree(code)) {
        stack_[--top_] = finchar;
        code = previous;
      } else {
        stack_[--top_] = suffix_[code];
        code = static_cast<unsigned>(prefix_[code]);
      }
    }
    if (top_ == 0) return false;
    finchar = suffix_[code];
    stack_[--top_] = finchar;
    return true;
  }

  const uint8_t* String() const { return stack_ + top_; }
  unsigned StringLength() const { return static_cast<unsigned>(kStackSize - top_); }

  void Add(unsigned& nextFree, unsigned previous, uint8_t finchar) {
    if (nextFree >= kNoFreeCode) return;
    prefix_[nextFree] = static_cast<int16_t>(previous);
    suffix_[nextFree] = finchar;
    do ++nextFree;
    while (nextFree < kNoFreeCode && !IsFree(nextFree));
  }

  // Frees every code below nextFree that no other code builds on; the
  // lowest free code is used next.
  void Prune(unsigned& nextFree) {
    for (unsigned c = kFirstFree; c < nextFree; ++c) Mark(c, true);
    for (unsigned c = kFirstFree; c < nextFree; ++c) {
      const unsigned p = static_cast<uint16_t>(prefix_[c]) & ~kMarked;
      // Only codes that were marked are unmarked: a damaged stream can make
      // a free code some code's prefix, and its free marker must stay intact.
      if (p >= kFirstFree && p < nextFree) Mark(p, false);
    }
    for (unsigned c = kFirstFree; c < nextFree; ++c)
      if ((static_cast<uint16_t>(prefix_[c]) & kMarked) != 0) prefix_[c] = kFreeCode;
    nextFree = kFirstFree;
    while (nextFree < kNoFreeCode && !IsFree(nextFree)) ++nextFree;
  }

 private:
  void Mark(unsigned code, bool on) {
    const auto p = static_cast<uint16_t>(prefix_[code]);
    prefix_[code] = static_cast<int16_t>(on ? (p | kMarked) : (p & ~kMarked));
  }

  int16_t* prefix_;
  uint8_t* suffix_;
  uint8_t* stack_;
  int top_ = kStackSize;
};

// Appends the string to the output window, flushing each time it fills.
void PutString(TEntryData& entry, const uint8_t* s, unsigned n) {
  while (n > 0) {
    const unsigned piece = std::min<unsigned>(n, kChunkSize - entry.OutputCount);
    std::memcpy(entry.OutputWindow + entry.OutputCount, s, piece);
    entry.OutputCount = static_cast<uint16_t>(entry.OutputCount + piece);
    s += piece;
    n -= piece;
    if (entry.OutputCount == kChunkSize) entry.FlushOutput();
  }
}

// Reads the next code, acting on control codes on the way; false at the end
// of the data or when the codes would grow past 13 bits.
bool NextCode(TEntryData& entry, int& width, unsigned& nextFree, TShrinkDictionary& dictionary,
              unsigned& code) {
  code = TakeBits(entry, width);
  if (entry.InputExhausted != 0) return false;
  while (code == kControlCode) {
    const unsigned control = TakeBits(entry, width);
    if (control == 1) {
      if (width == kMaxCodeWidth) return false;
      ++width;
    } else if (control == 2) {
      dictionary.Prune(nextFree);
    }
    code = TakeBits(entry, width);
    if (entry.InputExhausted != 0) return false;
  }
  return true;
}

}  // namespace

void UnshrinkEntry(TEntryData& entry) {
  TShrinkDictionary dictionary(entry.WorkArea);
  int width = 9;
  unsigned nextFree = kFirstFree;
  unsigned previous = TakeBits(entry, width);
  if (entry.InputExhausted == 0) {
    auto finchar = static_cast<uint8_t>(previous);
    entry.PutOutputByte(finchar);
    unsigned code;
    while (NextCode(entry, width, nextFree, dictionary, code)) {
      if (!dictionary.Spell(code, previous, finchar)) break;
      PutString(entry, dictionary.String(), dictionary.StringLength());
      dictionary.Add(nextFree, previous, finchar);
      previous = code;
    }
  }
  entry.FlushOutput();
}
