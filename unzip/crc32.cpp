#include "unzip/crc32.h"

#include <array>

namespace {

using TCrcTable = std::array<uint32_t, 256>;

constexpr TCrcTable MakeCrcTable() {
  TCrcTable table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Built at compile time so the table is constant data, not start-up work.
constexpr TCrcTable kCrcTable = MakeCrcTable();

}  // namespace

uint32_t UpdateCRC32(uint32_t crc, uint8_t b) {
  return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

void CRCBuffer(uint32_t& crc, const uint8_t* buffer, int32_t count) {
  if (count <= 0 || buffer == nullptr) return;
  uint32_t c = crc;
  for (int32_t i = 0; i < count; ++i) c = kCrcTable[(c ^ buffer[i]) & 0xFF] ^ (c >> 8);
  crc = c;
}
