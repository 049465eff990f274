#pragma once
// The body the decoder targets share: decode the input twice, each time after a different
// earlier entry left its bytes in the work area, and demand the same output both times. An
// entry's output must not depend on what came before it, except where a decoder reads its own
// tables out of range by design (unreduce's follower rows): the caller names how many leading
// bytes of the work area must not matter.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "fuzz/fuzz_entry.h"

constexpr int32_t kDecoderMaxOutput = 1 << 18;  // several windows and output flushes

// decode runs the decoder on the entry with the switches taken from the input's header.
inline int RunDecoderTwice(const uint8_t* data, size_t size, size_t independentBytes,
                           const std::function<void(TEntryData&, uint8_t flags)>& decode) {
  if (size < TFuzzParams::kHeaderSize) return 0;
  const TFuzzParams p = TFuzzParams::From(data, kDecoderMaxOutput);
  data += TFuzzParams::kHeaderSize;
  size -= TFuzzParams::kHeaderSize;
  const auto declared = static_cast<int32_t>(size) + p.extraDeclared;

  static TFuzzEntry entry;
  int64_t written[2];
  uint32_t crc[2];
  for (int run = 0; run < 2; ++run) {
    entry.FillWorkArea(0x00);
    if (run == 1) std::memset(entry.WorkArea, 0xC3, independentBytes);
    entry.Start(data, size, declared, p.uncompressedSize, p.chunk);
    try {
      decode(entry, p.flags);
    } catch (const EUserCanceled&) {
      FUZZ_CHECK(false);  // nothing here asks for a disk
    } catch (const Exception&) {
      // Premature end and oversize output reach the extraction engine, which reports them.
    }
    FUZZ_CHECK(entry.written <= p.uncompressedSize);
    written[run] = entry.written;
    crc[run] = entry.Crc();
  }
  FUZZ_CHECK(written[0] == written[1]);
  FUZZ_CHECK(crc[0] == crc[1]);
  return 0;
}
