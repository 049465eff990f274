#pragma once
// Decoder for shrunk entries (method 1): LZW with 9- to 13-bit codes, where
// control code 256 widens the codes (256, 1) or prunes the dictionary (256, 2).

#include "unzip/decompress/entry_data.h"

// Decodes the current entry until its compressed data run out, writing
// straight into the output window, then flushes. A stream that widens the
// codes past 13 bits or builds a string longer than the 8192-byte stack
// stops there as bad data (flushed like a normal end; the CRC check decides).
void UnshrinkEntry(TEntryData& entry);
