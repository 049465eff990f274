// Unreduce on any bytes, with the compression factor (1 to 4) from the header's switches. Only
// its history window must not matter: a follower index past its set reads the row as it stands.

#include "fuzz/decoder_target.h"
#include "unzip/decompress/unreduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunDecoderTwice(data, size, 16384,
                         [](TEntryData& entry, uint8_t flags) { UnreduceEntry(entry, (flags & 3) + 1); });
}
