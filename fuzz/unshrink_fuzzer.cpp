// Unshrink on any bytes: codes past 13 bits, undefined codes and endless prefix chains must
// stop as bad data.

#include "fuzz/decoder_target.h"
#include "unzip/decompress/unshrink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunDecoderTwice(data, size, kWorkAreaSize, [](TEntryData& entry, uint8_t) { UnshrinkEntry(entry); });
}
