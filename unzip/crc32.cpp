#include "unzip/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZR_CRC32_CLMUL 1
#endif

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

uint32_t SlicedCrc(uint32_t c, const uint8_t* p, size_t n) {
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
  return c;
}

#ifdef ZR_CRC32_CLMUL
// Long buffers are folded with carry-less multiplication, 64 bytes per step in four lanes.
// Bytes are taken as a polynomial over GF(2) in the reflected order of this CRC: in a 16-byte
// lane loaded little-endian, register bit j is the coefficient of x^(127 - j). Moving a lane
// D bits further along the message multiplies it by x^D; modulo the CRC polynomial P that is
//   high half * (x^(64 + D) mod P)  +  low half * (x^D mod P),
// a product of at most 96 bits that is added to the lane D bits further on. The multiplier
// of reflected 64-bit operands yields the product times x, so the constants are taken one
// power lower. The one lane left at the end goes through the table step, which multiplies
// by x^32 and reduces: exactly the CRC of those 16 bytes from a zero register.

// x^e mod P, as a plain polynomial (bit m = coefficient of x^m).
constexpr uint64_t PowerModP(int e) {
  uint64_t r = 1;
  for (int i = 0; i < e; ++i) {
    r <<= 1;
    if (r & (uint64_t{1} << 32)) r ^= 0x104C11DB7u;
  }
  return r;
}

// The constant as a reflected 64-bit operand: coefficient of x^m at bit 63 - m.
constexpr uint64_t Reflected64(uint64_t polynomial) {
  uint64_t r = 0;
  for (int m = 0; m < 64; ++m)
    if (polynomial & (uint64_t{1} << m)) r |= uint64_t{1} << (63 - m);
  return r;
}

// Multipliers for the high and the low half of a lane moved D bits on.
constexpr uint64_t kFold512High = Reflected64(PowerModP(64 + 512 - 1));
constexpr uint64_t kFold512Low = Reflected64(PowerModP(512 - 1));
constexpr uint64_t kFold128High = Reflected64(PowerModP(64 + 128 - 1));
constexpr uint64_t kFold128Low = Reflected64(PowerModP(128 - 1));

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i constants,
                                                           __m128i next) {
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// n >= 64.
__attribute__((target("pclmul,sse2"))) uint32_t FoldedCrc(uint32_t c, const uint8_t* p, size_t n) {
  const __m128i by512 =
      _mm_set_epi64x(static_cast<long long>(kFold512Low), static_cast<long long>(kFold512High));
  const __m128i by128 =
      _mm_set_epi64x(static_cast<long long>(kFold128Low), static_cast<long long>(kFold128High));
  // The register so far counts as part of the first four bytes.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = Load(p + 16);
  __m128i x2 = Load(p + 32);
  __m128i x3 = Load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; n -= 64, p += 64) {
    x0 = Fold(x0, by512, Load(p));
    x1 = Fold(x1, by512, Load(p + 16));
    x2 = Fold(x2, by512, Load(p + 32));
    x3 = Fold(x3, by512, Load(p + 48));
  }
  x1 = Fold(x0, by128, x1);
  x2 = Fold(x1, by128, x2);
  x3 = Fold(x2, by128, x3);
  for (; n >= 16; n -= 16, p += 16) x3 = Fold(x3, by128, Load(p));
  uint8_t lane[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), x3);
  return SlicedCrc(SlicedCrc(0, lane, 16), p, n);
}

bool HasCarryLessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}
#endif

}  // namespace

uint32_t UpdateCRC32(uint32_t crc, uint8_t b) { return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

void CRCBuffer(uint32_t& crc, const uint8_t* buffer, int32_t count) {
  if (count <= 0 || buffer == nullptr) return;
  const auto n = static_cast<size_t>(count);
#ifdef ZR_CRC32_CLMUL
  // Below a few lanes the table step is as quick and needs no set-up.
  if (n >= 256 && HasCarryLessMultiply()) {
    crc = FoldedCrc(crc, buffer, n);
    return;
  }
#endif
  crc = SlicedCrc(crc, buffer, n);
}
