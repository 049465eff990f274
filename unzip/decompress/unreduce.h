#pragma once
// Decoder for reduced entries (methods 2 to 5): bytes coded with per-byte
// follower sets, then expanded by a run-length and back-reference layer that
// escapes with the byte 144.

#include "unzip/decompress/entry_data.h"

// Decodes the current entry until its uncompressed size is produced, then
// flushes. factor is the compression factor 1 to 4 (method - 1).
void UnreduceEntry(TEntryData& entry, int factor);

// Reads the 256 follower sets, from byte 255 down to 0: a 6-bit size, then
// that many bytes, into the rows of 64 bytes behind the history window.
void ReadFollowerSets(TEntryData& entry, uint8_t* sizes);
