// The lockstep key derivation must give the bytes of the standard one (the published test
// vectors are in crypto_primitives_test.cpp): Nettle's own pbkdf2_hmac_sha1 across key lengths that end inside a block and
// on either side of a full lockstep pass, passwords longer than a hash block (hashed first),
// empty ones, and single rounds.

#include "platform/crypto_primitives.h"

#include <gtest/gtest.h>
#include <nettle/pbkdf2.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

std::vector<uint8_t> Derive(const std::string& password, const std::string& salt,
                            unsigned iterations, size_t size) {
  std::vector<uint8_t> key(size);
  Pbkdf2HmacSha1(password, reinterpret_cast<const uint8_t*>(salt.data()), salt.size(), iterations,
                 key.data(), size);
  return key;
}

std::vector<uint8_t> Reference(const std::string& password, const std::string& salt,
                               unsigned iterations, size_t size) {
  std::vector<uint8_t> key(size);
  pbkdf2_hmac_sha1(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations,
                   salt.size(), reinterpret_cast<const uint8_t*>(salt.data()), size, key.data());
  return key;
}

TEST(Pbkdf2HmacSha1, MatchesNettleAcrossLengthsAndPasswords) {
  const std::string salts[] = {"", std::string(8, 's'), "sixteen-byte-slt"};
  const std::string passwords[] = {"", "bench-Pa55", std::string(64, 'k'), std::string(65, 'k'),
                                   std::string(200, '\xE4')};
  for (const std::string& password : passwords)
    for (const std::string& salt : salts)
      for (size_t size : {1, 19, 20, 21, 40, 66, 79, 80, 81, 100, 161})
        for (unsigned iterations : {1u, 3u, 1000u}) {
          if (iterations == 1000 && size != 66) continue;  // WinZip's one length suffices there
          ASSERT_EQ(Hex(Reference(password, salt, iterations, size)),
                    Hex(Derive(password, salt, iterations, size)))
              << "password of " << password.size() << " bytes, salt of " << salt.size()
              << ", key of " << size << ", " << iterations << " rounds";
        }
}

}  // namespace
