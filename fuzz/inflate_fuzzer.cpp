// Inflate on any bytes. Beyond "no crash, no hang", zlib serves as the oracle: whenever zlib
// decodes the stream to its end within the declared size, our output must be the same bytes.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "unzip/decompress/inflate.h"

namespace {

constexpr int32_t kMaxOutput = 1 << 20;

struct TZlibResult {
  bool complete = false;  // a final block was reached within the input and the output bound
  uLong crc = 0;
  size_t length = 0;
};

TZlibResult ZlibInflate(const uint8_t* data, size_t size, int32_t limit) {
  TZlibResult result;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return result;
  static std::string out(kMaxOutput + 1, '\0');  // allocated once: zeroing it costs more than decoding
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(limit) + 1;
  const int rc = inflate(&z, Z_FINISH);
  if (rc == Z_STREAM_END && z.total_out <= static_cast<uLong>(limit)) {
    result.complete = true;
    result.length = z.total_out;
    result.crc = crc32(0, reinterpret_cast<const Bytef*>(out.data()), z.total_out);
  }
  inflateEnd(&z);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < TFuzzParams::kHeaderSize) return 0;
  const TFuzzParams p = TFuzzParams::From(data, kMaxOutput);
  data += TFuzzParams::kHeaderSize;
  size -= TFuzzParams::kHeaderSize;

  static TFuzzEntry entry;
  // A fixed earlier entry in the work area keeps runs reproducible: inflate reads it for
  // distances that reach back before the first byte.
  entry.FillWorkArea(0x5A);
  const auto declared = static_cast<int32_t>(size) + p.extraDeclared;
  entry.Start(data, size, declared, p.uncompressedSize, p.chunk);
  try {
    InflateEntry(entry);
  } catch (const EUserCanceled&) {
    FUZZ_CHECK(false);  // nothing here asks for a disk
  } catch (const Exception&) {
    // The final flush may fail like any flush; the extraction engine reports it.
  }
  FUZZ_CHECK(entry.written <= p.uncompressedSize);

  // With more bytes declared than present, reading one byte past the last block's end meets
  // the premature end and stops the entry, so only the honest case is compared.
  if (p.extraDeclared != 0) return 0;
  const TZlibResult expected = ZlibInflate(data, size, p.uncompressedSize);
  if (expected.complete) {
    FUZZ_CHECK(entry.written == static_cast<int64_t>(expected.length));
    FUZZ_CHECK(entry.Crc() == expected.crc);
  }
  return 0;
}
