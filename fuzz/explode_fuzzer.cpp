// Explode on any bytes, in the variant the header's switches name (8 KiB dictionary, literal
// tree), with the wide distance lookup when the declared size passes 200000 bytes.

#include "fuzz/decoder_target.h"
#include "unzip/decompress/explode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return RunDecoderTwice(data, size, kWorkAreaSize, [](TEntryData& entry, uint8_t flags) {
    ExplodeEntry(entry, flags & (kImplode8KDictionary | kImplodeLiteralTree));
  });
}
