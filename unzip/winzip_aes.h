#pragma once
// WinZip AES, the strong encryption of ZIP entries (AE-1 and AE-2, as WinZip, 7-Zip and
// libarchive write it). The entry's data start with a salt and a 2-byte password verifier and
// end with a 10-byte authentication code; between them lies the compressed data, encrypted with
// AES in counter mode (a little-endian block counter starting at 1). Keys for AES and for
// HMAC-SHA1 and the verifier come from PBKDF2-HMAC-SHA1 over password and salt; the code is
// the HMAC-SHA1 of the encrypted data, cut to 10 bytes. The primitives are the system's
// (platform/crypto_primitives.h).
//
// One object serves an entry from its verifier to its code, for the reader (Decrypt, then
// Authenticate) and for the packer (Encrypt, then Code). Its key material is wiped when it is
// re-keyed or destroyed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/crypto_primitives.h"
#include "unzip/entry_decryptor.h"

namespace winzip_aes {

constexpr int kVerifierSize = 2;
constexpr int kCodeSize = 10;
constexpr unsigned kIterations = 1000;
constexpr int kMaxSaltSize = 16;

// Strength 1, 2, 3 is AES-128, -192, -256; 0 for any other value.
int KeySize(uint8_t strength);
int SaltSize(uint8_t strength);
// Salt, verifier and code: what an entry's compressed size holds beyond its data.
int Overhead(uint8_t strength);

}  // namespace winzip_aes

class TWinZipAes : public TEntryDecryptor {
 public:
  using TVerifier = std::array<uint8_t, winzip_aes::kVerifierSize>;
  using TCode = std::array<uint8_t, winzip_aes::kCodeSize>;

  TWinZipAes() = default;
  ~TWinZipAes() override;
  TWinZipAes(const TWinZipAes& other) = default;
  TWinZipAes& operator=(const TWinZipAes& other) = default;

  // Derives the keys from password and salt (SaltSize(strength) bytes; strength must be 1..3),
  // starts the counter and the authentication afresh, and returns the password verifier the
  // writer stored after the salt.
  TVerifier Begin(std::string_view password, uint8_t strength, const uint8_t* salt);

  // Authenticates, then decrypts; the data may come in pieces of any size.
  void Decrypt(uint8_t* buffer, int32_t count) override;
  // Encrypts, then authenticates.
  void Encrypt(uint8_t* buffer, size_t count);

  // A sealed payload's inner archive is read out of order, so its code is checked in a pass of
  // its own before any of it is used: Absorb authenticates encrypted data without decrypting
  // them, and DecryptAt decrypts the count bytes that stand offset bytes into the encrypted
  // data (after the verifier), without authenticating. The counter goes where offset puts it.
  void Absorb(const uint8_t* buffer, size_t count);
  void DecryptAt(uint64_t offset, uint8_t* buffer, size_t count);

  // The code of the encrypted data seen so far; ends the authentication.
  TCode Code();
  // Whether code is the code of the encrypted data seen so far, compared in constant time.
  bool Authenticate(const uint8_t* code);

 private:
  void ApplyKeyStream(uint8_t* data, size_t count);
  void Wipe();

  static constexpr size_t kBlockSize = TAesBlockCipher::kBlockSize;

  TAesBlockCipher aes_;
  THmacSha1 hmac_;
  uint64_t counter_ = 0;  // the last block number used
  std::array<uint8_t, kBlockSize> key_stream_ = {};
  size_t key_stream_used_ = kBlockSize;  // of the last block, when a piece ended inside it
};
