#include "unzip/decompress/bit_input.h"

#include <algorithm>
#include <cstring>

void RefillBits(TEntryData& entry) {
  entry.InputExhausted = 0xFFFFFFFFu;
  while (entry.BitCount < 25 && entry.ReadInputByte(entry.LastInputByte) != 0) {
    entry.BitBuffer |= uint32_t{entry.LastInputByte} << entry.BitCount;
    entry.BitCount += 8;
    entry.InputExhausted = 0;
  }
}

uint16_t TakeBits(TEntryData& entry, int n) {
  if (n > entry.BitCount) RefillBits(entry);
  const uint16_t value = static_cast<uint16_t>(entry.BitBuffer & BitMask(n));
  entry.BitBuffer >>= n;
  // A field cut short by the end of the input leaves nothing behind; letting
  // the count wrap instead would replay thousands of phantom zero bits.
  entry.BitCount = entry.BitCount >= n ? static_cast<uint16_t>(entry.BitCount - n) : 0;
  return value;
}

uint8_t TakeByteBits(TEntryData& entry, int n) { return static_cast<uint8_t>(TakeBits(entry, n)); }

void CopyWindowToOutput(TEntryData& entry, int count) {
  const uint8_t* source = entry.WorkArea;
  while (count > 0) {
    const int room = kChunkSize - entry.OutputCount;
    const int piece = std::min(count, room);
    std::memcpy(entry.OutputWindow + entry.OutputCount, source, static_cast<size_t>(piece));
    entry.OutputCount = static_cast<uint16_t>(entry.OutputCount + piece);
    source += piece;
    count -= piece;
    if (entry.OutputCount == kChunkSize) entry.FlushOutput();
  }
}
