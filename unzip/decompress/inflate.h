#pragma once
// Decoder for deflated entries (method 8, RFC 1951, 32 KiB window).

#include "unzip/decompress/entry_data.h"

// Decodes the current entry into the output window and flushes it. Bad data
// and failures of the data path while a block is decoded stop the entry
// silently (the CRC check then rejects it); only a cancelled disk change and a
// write the output file refuses (ECantWriteUCF) reach the caller from inside a
// block.
void InflateEntry(TEntryData& entry);
