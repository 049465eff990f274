#pragma once
// Bit-level access to an entry's compressed bytes, and the hand-over of a
// decoder's history window to the output window. Bits arrive least
// significant first: the first bit of the stream is bit 0 of the buffer.

#include <cstdint>

#include "unzip/decompress/entry_data.h"

// Low-bit masks for field widths 0 to 16.
inline constexpr uint32_t BitMask(int n) { return (uint32_t{1} << n) - 1; }

// Shared-buffer input (unshrink, unreduce): tops BitBuffer up to 25..32 bits
// while bytes last. InputExhausted stays set when no byte came in.
void RefillBits(TEntryData& entry);

// Takes an n-bit field (n <= 16) from the shared buffer. When the input ends
// inside the field the missing high bits are zero and BitCount stops at 0, so
// the next call refills, finds nothing and leaves InputExhausted set.
uint16_t TakeBits(TEntryData& entry, int n);
uint8_t TakeByteBits(TEntryData& entry, int n);

// Local-buffer input (inflate, explode): makes at least n (<= 16) bits
// available. Past the end of the entry ReadInputByte leaves LastInputByte as
// it was, so the last byte is appended again and the count always reaches n;
// the decoders rely on their own stop rules rather than on this routine.
inline void EnsureBits(TEntryData& entry, int n, uint32_t& buffer, uint16_t& count) {
  while (count < n) {
    entry.ReadInputByte(entry.LastInputByte);
    buffer |= uint32_t{entry.LastInputByte} << count;
    count += 8;
  }
}

inline void DropBits(int n, uint32_t& buffer, uint16_t& count) {
  buffer >>= n;
  count -= n;
}

// Appends bytes 0..count-1 of the history window (the start of WorkArea) to
// the output window, flushing it each time it fills.
void CopyWindowToOutput(TEntryData& entry, int count);
