#pragma once
// Bytes as a writer stores them under the traditional cipher: the keys start from the password
// and advance with every plaintext byte. For tests and benchmarks that build encrypted data.

#include <cstdint>
#include <string>
#include <string_view>

#include "unzip/cipher.h"

namespace testing_support {

inline std::string EncryptForward(std::string bytes, std::string_view password) {
  TZipCipher cipher;
  cipher.InitKeys(password);
  for (char& c : bytes) {
    const uint8_t p = static_cast<uint8_t>(c);
    c = static_cast<char>(p ^ cipher.DecryptByte());
    cipher.UpdateKeys(p);
  }
  return bytes;
}

}  // namespace testing_support
