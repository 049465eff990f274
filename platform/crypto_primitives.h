#pragma once
// The cryptographic primitives WinZip AES is built from: AES's forward block function,
// HMAC-SHA1 and PBKDF2-HMAC-SHA1. Each system supplies them from its own library (Nettle on
// Linux, the system's bcrypt.dll on Windows); the counter mode, the verifier and the code are
// the reader's own, the same on every system. Key material is wiped when an object is re-keyed
// or destroyed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// AES encryption of whole 16-byte blocks under one key (16, 24 or 32 bytes).
class TAesBlockCipher {
 public:
  static constexpr size_t kBlockSize = 16;

  TAesBlockCipher();
  ~TAesBlockCipher();
  TAesBlockCipher(const TAesBlockCipher& other);
  TAesBlockCipher& operator=(const TAesBlockCipher& other);

  // size must be 16, 24 or 32.
  void SetKey(const uint8_t* key, size_t size);
  // Encrypts size bytes (a multiple of kBlockSize) in place, each block on its own.
  void EncryptBlocks(uint8_t* blocks, size_t size);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// HMAC-SHA1 under one key: Update the message in pieces of any size, then Digest ends it and
// starts the next message under the same key.
class THmacSha1 {
 public:
  static constexpr size_t kDigestSize = 20;

  THmacSha1();
  ~THmacSha1();
  THmacSha1(const THmacSha1& other);
  THmacSha1& operator=(const THmacSha1& other);

  void SetKey(const uint8_t* key, size_t size);
  void Update(const uint8_t* data, size_t size);
  // Writes the first size bytes (at most kDigestSize) of the message's code.
  void Digest(uint8_t* code, size_t size);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Writes size bytes of key derived from password and salt with iterations rounds (at least 1)
// of PBKDF2 with HMAC-SHA1.
void Pbkdf2HmacSha1(std::string_view password, const uint8_t* salt, size_t saltSize,
                    unsigned iterations, uint8_t* key, size_t size);
