#pragma once
// The traditional PKWARE stream cipher that ZIP uses for encrypted entries.
// The keys advance with every plaintext byte, so a header check leaves them
// exactly where the entry's data must start decrypting.

#include <cstdint>
#include <string_view>

#include "unzip/entry_decryptor.h"

constexpr int kEncryptHeaderSize = 12;

struct TZipCipher : TEntryDecryptor {
  TZipCipher() = default;
  TZipCipher(const TZipCipher&) = default;
  TZipCipher& operator=(const TZipCipher&) = default;
  // The keys stand for the password: they are wiped with the object.
  ~TZipCipher() override;

  uint32_t Key0 = 0x12345678;
  uint32_t Key1 = 0x23456789;
  uint32_t Key2 = 0x34567890;

  // Resets the keys and feeds the password's bytes as they are (no terminator).
  void InitKeys(std::string_view password);
  void UpdateKeys(uint8_t plain);
  // The next key-stream byte; the keys do not move.
  uint8_t DecryptByte() const;
  // Decrypts in place; a count of zero or less does nothing.
  void DecryptBuffer(uint8_t* buffer, int32_t count);
  void Decrypt(uint8_t* buffer, int32_t count) override { DecryptBuffer(buffer, count); }
  // Two decryptions with keys of their own (two entries) at once, each as DecryptBuffer would
  // do it, in less time than one after the other.
  static void DecryptPair(TZipCipher& first, uint8_t* firstBuffer, int32_t firstCount,
                          TZipCipher& second, uint8_t* secondBuffer, int32_t secondCount);
  // Keys from the password, then the 12 header bytes decrypted in place; the
  // result is the last plaintext byte, which the writer set to a check value.
  uint8_t DecryptHeader(std::string_view password, uint8_t* header);

 private:
  struct TChain;
  TChain Chain() const;
  void SetChain(const TChain& chain);
  static void DecryptStep(TChain& chain, uint8_t& byte);
};
