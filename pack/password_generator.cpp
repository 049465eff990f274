#include "pack/password_generator.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "platform/random_bytes.h"

namespace {

constexpr unsigned kAlphabetSize = sizeof(kGeneratedAlphabet) - 1;
// Bytes at or above the last whole multiple of the alphabet's size are drawn again, so that
// every character is equally likely.
constexpr unsigned kAcceptBelow = 256 / kAlphabetSize * kAlphabetSize;

char RandomCharacter() {
  for (;;) {
    uint8_t byte = 0;
    if (!FillRandom(&byte, 1)) throw std::runtime_error("the system's random source failed");
    if (byte < kAcceptBelow) return kGeneratedAlphabet[byte % kAlphabetSize];
  }
}

}  // namespace

double GeneratedPasswordBits() {
  return kGeneratedGroups * kGeneratedGroupLength * std::log2(static_cast<double>(kAlphabetSize));
}

std::string GeneratePassword() {
  std::string password;
  for (int group = 0; group < kGeneratedGroups; ++group) {
    if (group > 0) password += '-';
    for (int k = 0; k < kGeneratedGroupLength; ++k) password += RandomCharacter();
  }
  return password;
}
