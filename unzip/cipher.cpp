#include "unzip/cipher.h"

#include "unzip/crc32.h"

void TZipCipher::InitKeys(std::string_view password) {
  Key0 = 0x12345678;
  Key1 = 0x23456789;
  Key2 = 0x34567890;
  for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

void TZipCipher::UpdateKeys(uint8_t plain) {
  Key0 = UpdateCRC32(Key0, plain);
  Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1u;
  Key2 = UpdateCRC32(Key2, static_cast<uint8_t>(Key1 >> 24));
}

uint8_t TZipCipher::DecryptByte() const {
  // Kept in 32 bits: the 16-bit product of the original must not overflow int.
  const uint32_t t = (Key2 & 0xFFFF) | 2u;
  return static_cast<uint8_t>(((t * (t ^ 1u)) & 0xFFFF) >> 8);
}

void TZipCipher::DecryptBuffer(uint8_t* buffer, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t plain = buffer[i] ^ DecryptByte();
    buffer[i] = plain;
    UpdateKeys(plain);
  }
}

uint8_t TZipCipher::DecryptHeader(std::string_view password, uint8_t* header) {
  InitKeys(password);
  DecryptBuffer(header, kEncryptHeaderSize);
  return header[kEncryptHeaderSize - 1];
}
