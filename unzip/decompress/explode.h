#pragma once
// Decoder for imploded entries (method 6): a 4 or 8 KiB sliding dictionary
// with two or three Shannon-Fano trees sent ahead of the data.

#include <cstdint>

#include "unzip/decompress/entry_data.h"

// Flag bits of the entry's general-purpose flags that select the variant.
constexpr uint16_t kImplode8KDictionary = 0x0002;
constexpr uint16_t kImplodeLiteralTree = 0x0004;

// Decodes the current entry until its uncompressed size is produced. A bad
// tree ends the entry with nothing written; an invalid code in the data ends
// it after flushing what already reached the output window.
void ExplodeEntry(TEntryData& entry, uint16_t generalPurposeFlags);

// Reads one tree's code lengths, sent as a count byte and runs of
// (symbols - 1) << 4 | (length - 1); 0 when they cover exactly count
// symbols, else 4.
int ReadTreeLengths(TEntryData& entry, uint8_t* lengths, int count);
