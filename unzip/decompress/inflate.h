#pragma once
// Decoder for deflated entries (method 8, RFC 1951, 32 KiB window).

#include "unzip/decompress/entry_data.h"
#include "unzip/unzip_errors.h"

// Decodes the current entry into the output window and flushes it. Bad data
// and failures of the data path while a block is decoded stop the entry
// silently (the CRC check then rejects it); only a cancelled disk change and a
// write the output file refuses (ECantWriteUCF) reach the caller from inside a
// block. True when the last block ended and the final flush was made; every
// flush before that one came from inside a block.
bool InflateEntry(TEntryData& entry);

// Runs step the way a block runs what it asks of the data path: true when it
// returned; false when it failed in a way that stops the entry quietly. A
// cancelled disk change and a refused write go on to the caller.
template <typename Step>
bool RunInsideBlock(Step step) {
  try {
    step();
    return true;
  } catch (const EUserCanceled&) {
    throw;
  } catch (const ECantWriteUCF&) {
    throw;
  } catch (...) {
    return false;
  }
}
