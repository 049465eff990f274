#pragma once
// An entry held in memory for the decoder targets. It behaves like the extraction engine's data
// path where a decoder can tell: refills of a chosen size, "Premature end of file reached" when
// the archive holds fewer bytes than the entry declares, and the size check of the output flush.
// The output itself is only counted and checksummed, so a decompression bomb costs no memory.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "unzip/crc32.h"
#include "unzip/decompress/entry_data.h"
#include "unzip/unzip_errors.h"

// Aborts the fuzz run with a message: a broken invariant is a finding like a crash.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

class TFuzzEntry : public TEntryData {
 public:
  TFuzzEntry() : work_(kWorkAreaSize), window_(kBufferSize), input_(kBufferSize) {
    WorkArea = work_.data();
    OutputWindow = window_.data();
  }

  // Starts an entry whose compressed bytes are data[0, size). The entry claims declaredSize
  // compressed bytes (more than size: the archive was cut short) and uncompressedSize output
  // bytes; chunk is the refill size, so refill boundaries can fall anywhere in a stream.
  void Start(const uint8_t* data, size_t size, int32_t declaredSize, int32_t uncompressedSize,
             int chunk) {
    data_ = data;
    size_ = size;
    unread_ = 0;
    compressedLeft_ = declaredSize;
    chunk_ = std::clamp(chunk, 1, kChunkSize);
    CompressedSize = declaredSize;
    BytesToDeliver = declaredSize;
    UncompressedSize = uncompressedSize;
    BitBuffer = 0;
    BitCount = 0;
    InputExhausted = 0;
    InputCount = 0;
    OutputCount = 0;
    InputPos = nullptr;
    written = 0;
    crc = 0xFFFFFFFFu;
    flushes = 0;
  }

  // What the previous entry of the same operation left in the work area.
  void FillWorkArea(uint8_t value) { std::memset(WorkArea, value, kWorkAreaSize); }

  void FlushOutput() override {
    ++flushes;
    FUZZ_CHECK(OutputCount <= kChunkSize);
    const uint16_t n = OutputCount;
    if (n == 0) return;
    if (written + n > UncompressedSize) throw EBiggerThanUncompressed();
    CRCBuffer(crc, OutputWindow, n);
    written += n;
    OutputCount = 0;
  }

  uint32_t Crc() const { return ~crc; }

  int64_t written = 0;
  uint32_t crc = 0xFFFFFFFFu;
  int flushes = 0;

 protected:
  bool RefillInput() override {
    const int32_t n = std::min<int32_t>(chunk_, compressedLeft_);
    if (n <= 0) return false;
    compressedLeft_ -= n;
    const size_t got = std::min<size_t>(static_cast<size_t>(n), size_ - unread_);
    if (got < static_cast<size_t>(n)) throw EFatalUnzipError();
    std::memcpy(input_.data(), data_ + unread_, got);
    unread_ += got;
    InputPos = input_.data();
    InputCount = static_cast<uint16_t>(got);
    return true;
  }

 private:
  std::vector<uint8_t> work_;
  std::vector<uint8_t> window_;
  std::vector<uint8_t> input_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t unread_ = 0;
  int32_t compressedLeft_ = 0;
  int chunk_ = kChunkSize;
};

// The parameters a decoder target takes from the first bytes of its input, so that the fuzzer
// explores sizes, refill boundaries and truncation along with the stream itself.
struct TFuzzParams {
  int chunk = kChunkSize;
  int32_t uncompressedSize = 0;
  int32_t extraDeclared = 0;  // compressed bytes declared beyond those present
  uint8_t flags = 0;          // a decoder's own switches

  static constexpr size_t kHeaderSize = 5;

  // header[0]: refill size; header[1..3]: uncompressed size (24 bits, capped at maxOutput);
  // header[4]: low 4 bits the decoder's switches, bit 4 declares the archive cut short,
  // bit 5 declares a compressed size above 200000 (explode's wide distance lookup).
  static TFuzzParams From(const uint8_t* header, int32_t maxOutput) {
    static constexpr int kChunks[] = {kChunkSize, 1, 2, 3, 7, 64, 511, 4096, kChunkSize - 1};
    TFuzzParams p;
    p.chunk = kChunks[header[0] % (sizeof kChunks / sizeof kChunks[0])];
    const int32_t size = header[1] | (header[2] << 8) | (header[3] << 16);
    p.uncompressedSize = std::min(size, maxOutput);
    p.flags = header[4] & 0x0F;
    if (header[4] & 0x10) p.extraDeclared = 1 + header[0];
    if (header[4] & 0x20) p.extraDeclared = 200001;
    return p;
  }
};
