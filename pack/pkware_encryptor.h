#pragma once
// The traditional PKWARE stream cipher, encrypting side. The reader only ever
// decrypts, so the packer carries its own small copy of the key schedule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class TPkwareEncryptor {
 public:
  explicit TPkwareEncryptor(std::string_view password);

  // Encrypts count bytes in place; the keys advance with the plaintext.
  void EncryptBuffer(uint8_t* buffer, size_t count);

  // The 12-byte header that precedes an entry's data: ten random bytes and
  // the two high bytes of the entry's CRC-32 (the last one is what readers
  // check the password against), already encrypted.
  std::array<uint8_t, 12> MakeHeader(uint32_t crc32, const std::array<uint8_t, 10>& randomBytes);

 private:
  void UpdateKeys(uint8_t plain);
  uint8_t KeyStreamByte() const;

  uint32_t key0_ = 0x12345678;
  uint32_t key1_ = 0x23456789;
  uint32_t key2_ = 0x34567890;
};
