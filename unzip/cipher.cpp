#include "unzip/cipher.h"

#include <algorithm>
#include <array>

#include "support/secure_wipe.h"
#include "unzip/crc32.h"

namespace {

constexpr uint32_t kKey1Multiplier = 134775813u;

// DecryptBuffer runs one byte after another, each byte's key stream depending on the byte
// before; its speed is the length of that chain. These tables shorten it. They rest on the
// CRC table being linear (T[a ^ b] = T[a] ^ T[b]) and its low byte being a bijection, so the
// terms that do not depend on the newest key-stream byte can be worked out beside the chain.
struct TCipherTables {
  std::array<uint32_t, 256> crc{};          // the CRC-32 byte table
  std::array<uint32_t, 256> crcHigh{};      // crc << 16, bit 17 clear
  std::array<uint32_t, 256> crcLow{};       // crc, bit 1 clear
  std::array<uint32_t, 256> lowTimesMul{};  // (crc & 0xFF) * multiplier
  std::array<uint8_t, 256> lowInverse{};    // x with (crc[x] & 0xFF) == index
};

constexpr TCipherTables MakeCipherTables() {
  TCipherTables t;
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t.crc[n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    t.crcHigh[n] = (t.crc[n] << 16) & ~0x20000u;
    t.crcLow[n] = t.crc[n] & ~2u;
    t.lowTimesMul[n] = (t.crc[n] & 0xFF) * kKey1Multiplier;
    t.lowInverse[t.crc[n] & 0xFF] = static_cast<uint8_t>(n);
  }
  return t;
}

constexpr TCipherTables kTables = MakeCipherTables();

// Keeps the compiler from folding a value back into the chain: it stays one register that the
// chain's single instruction consumes.
template <typename T>
inline void KeepApart(T& value) {
#if defined(__GNUC__)
  asm("" : "+r"(value));
#else
  (void)value;
#endif
}

}  // namespace

TZipCipher::~TZipCipher() {
  SecureWipe(&Key0, sizeof Key0);
  SecureWipe(&Key1, sizeof Key1);
  SecureWipe(&Key2, sizeof Key2);
}

void TZipCipher::InitKeys(std::string_view password) {
  Key0 = 0x12345678;
  Key1 = 0x23456789;
  Key2 = 0x34567890;
  for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

void TZipCipher::UpdateKeys(uint8_t plain) {
  Key0 = UpdateCRC32(Key0, plain);
  Key1 = (Key1 + (Key0 & 0xFF)) * kKey1Multiplier + 1u;
  Key2 = UpdateCRC32(Key2, static_cast<uint8_t>(Key1 >> 24));
}

uint8_t TZipCipher::DecryptByte() const {
  // Kept in 32 bits: the 16-bit product of the original must not overflow int.
  const uint32_t t = (Key2 & 0xFFFF) | 2u;
  return static_cast<uint8_t>(((t * (t ^ 1u)) & 0xFFFF) >> 8);
}

// The keys while a buffer is decrypted, with the next key-stream byte d.
struct TZipCipher::TChain {
  uint32_t k0, k1, k2, d;
};

// The same steps as DecryptByte and UpdateKeys per byte, rearranged. With d the key-stream byte
// and c the cipher byte, the plaintext is c ^ d and
//   Key0' = crc[(Key0 ^ c) & 0xFF] ^ (Key0 >> 8) ^ crc[d]              (linearity)
//   Key1' = Key1 * mul + 1 + ((Key0' & 0xFF) * mul)
//         = Key1 * mul + 1 + lowTimesMul[d ^ lowInverse[low byte of the first two terms]]
//   Key2' = crc[Key1' >> 24] ^ h,  h = crc[Key2 & 0xFF] ^ (Key2 >> 8)
//   d'    = bits 8..15 of t * (t ^ 1), t = (Key2' & 0xFFFF) | 2,
//           taken as the top byte of (t << 16) * (t ^ 1) so that no mask is needed.
// Only d, Key1' and Key2' lie on the chain; everything else is ready before it is needed.
inline void TZipCipher::DecryptStep(TChain& s, uint8_t& byte) {
  const TCipherTables& t = kTables;
  const uint32_t c = byte;
  byte = static_cast<uint8_t>(c ^ s.d);
  const uint32_t partial0 = t.crc[(s.k0 ^ c) & 0xFF] ^ (s.k0 >> 8);
  uint32_t inverse = t.lowInverse[partial0 & 0xFF];
  uint32_t base1 = s.k1 * kKey1Multiplier + 1u;
  const uint32_t h = t.crc[s.k2 & 0xFF] ^ (s.k2 >> 8);
  uint32_t high = (h << 16) | 0x20000u;
  uint32_t low = (h | 2u) ^ 1u;
  KeepApart(inverse);
  KeepApart(base1);
  KeepApart(high);
  KeepApart(low);
  s.k0 = partial0 ^ t.crc[s.d];
  s.k1 = base1 + t.lowTimesMul[s.d ^ inverse];
  const uint32_t top = s.k1 >> 24;
  s.k2 = t.crc[top] ^ h;
  s.d = ((t.crcHigh[top] ^ high) * (t.crcLow[top] ^ low)) >> 24;
}

TZipCipher::TChain TZipCipher::Chain() const { return {Key0, Key1, Key2, DecryptByte()}; }

void TZipCipher::SetChain(const TChain& chain) {
  Key0 = chain.k0;
  Key1 = chain.k1;
  Key2 = chain.k2;
}

void TZipCipher::DecryptBuffer(uint8_t* buffer, int32_t count) {
  if (count <= 0) return;
  TChain s = Chain();
  for (int32_t i = 0; i < count; ++i) DecryptStep(s, buffer[i]);
  SetChain(s);
}

// Each chain waits on its own loads and multiplications; two of them side by side fill each
// other's waits, so the pair takes about two thirds of the time of one after the other.
void TZipCipher::DecryptPair(TZipCipher& first, uint8_t* firstBuffer, int32_t firstCount,
                             TZipCipher& second, uint8_t* secondBuffer, int32_t secondCount) {
  const int32_t both = std::max(0, std::min(firstCount, secondCount));
  TChain a = first.Chain();
  TChain b = second.Chain();
  for (int32_t i = 0; i < both; ++i) {
    DecryptStep(a, firstBuffer[i]);
    DecryptStep(b, secondBuffer[i]);
  }
  first.SetChain(a);
  second.SetChain(b);
  first.DecryptBuffer(firstBuffer + both, firstCount - both);
  second.DecryptBuffer(secondBuffer + both, secondCount - both);
}

uint8_t TZipCipher::DecryptHeader(std::string_view password, uint8_t* header) {
  InitKeys(password);
  DecryptBuffer(header, kEncryptHeaderSize);
  return header[kEncryptHeaderSize - 1];
}
