/*
 * Encrypts with the traditional PKWARE cipher: the constructor feeds each password byte through
 * the three-key schedule, and every later byte is XORed with a keystream byte drawn from key2_
 * before the plaintext byte advances the keys. MakeHeader goes first, because readers decrypt the
 * header before the data with the same running keys.
 */
#include "pack/pkware_encryptor.h"

#include <zlib.h>

namespace {

// One step of the CRC-32 register without pre- or post-inversion, which is
// what the cipher's key schedule feeds on.
uint32_t CrcStep(uint32_t crc, uint8_t b) {
  static const z_crc_t* table = get_crc_table();
  return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

}  // namespace

TPkwareEncryptor::TPkwareEncryptor(std::string_view password) {
  for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

void TPkwareEncryptor::UpdateKeys(uint8_t plain) {
  key0_ = CrcStep(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
  key2_ = CrcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

uint8_t TPkwareEncryptor::KeyStreamByte() const {
  // Only key2_'s low 16 bits shape the keystream byte.
  const uint32_t t = (key2_ & 0xFFFF) | 2;
  return static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

void TPkwareEncryptor::EncryptBuffer(uint8_t* buffer, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The keys advance on the plaintext, not the ciphertext, matching a reader that feeds back
    // each byte it has decrypted.
    const uint8_t plain = buffer[i];
    buffer[i] = plain ^ KeyStreamByte();
    UpdateKeys(plain);
  }
}

std::array<uint8_t, 12> TPkwareEncryptor::MakeHeader(uint32_t crc32,
                                                     const std::array<uint8_t, 10>& randomBytes) {
  std::array<uint8_t, 12> header{};
  for (size_t i = 0; i < randomBytes.size(); ++i) header[i] = randomBytes[i];
  // Byte 11 takes bits 24-31 of crc32; the writer passes the DOS time shifted up 16, so it holds
  // that time's high byte.
  header[10] = static_cast<uint8_t>(crc32 >> 16);
  header[11] = static_cast<uint8_t>(crc32 >> 24);
  EncryptBuffer(header.data(), header.size());
  return header;
}
