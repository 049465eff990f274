#include "unzip/crc32.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int kSlices = 16;
using TCrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

// Table 0 is the standard byte table; table k advances a byte that still has
// k zero bytes to pass, so sixteen bytes fold into one step.
constexpr TCrcTables MakeCrcTables() {
  TCrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (int k = 1; k < kSlices; ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

// Built at compile time so the tables are constant data, not start-up work.
constexpr TCrcTables kCrcTables = MakeCrcTables();
constexpr const std::array<uint32_t, 256>& kCrcTable = kCrcTables[0];

uint32_t LoadLittleEndian32(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
}

uint32_t Slice(int table, uint32_t word, int byte) {
  return kCrcTables[table][(word >> (8 * byte)) & 0xFF];
}

}  // namespace

uint32_t UpdateCRC32(uint32_t crc, uint8_t b) { return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

void CRCBuffer(uint32_t& crc, const uint8_t* buffer, int32_t count) {
  if (count <= 0 || buffer == nullptr) return;
  uint32_t c = crc;
  const uint8_t* p = buffer;
  auto n = static_cast<size_t>(count);
  for (; n >= kSlices; n -= kSlices, p += kSlices) {
    const uint32_t w0 = LoadLittleEndian32(p) ^ c;
    const uint32_t w1 = LoadLittleEndian32(p + 4);
    const uint32_t w2 = LoadLittleEndian32(p + 8);
    const uint32_t w3 = LoadLittleEndian32(p + 12);
    c = Slice(15, w0, 0) ^ Slice(14, w0, 1) ^ Slice(13, w0, 2) ^ Slice(12, w0, 3) ^
        Slice(11, w1, 0) ^ Slice(10, w1, 1) ^ Slice(9, w1, 2) ^ Slice(8, w1, 3) ^ Slice(7, w2, 0) ^
        Slice(6, w2, 1) ^ Slice(5, w2, 2) ^ Slice(4, w2, 3) ^ Slice(3, w3, 0) ^ Slice(2, w3, 1) ^
        Slice(1, w3, 2) ^ Slice(0, w3, 3);
  }
  for (; n > 0; --n, ++p) c = kCrcTable[(c ^ *p) & 0xFF] ^ (c >> 8);
  crc = c;
}
