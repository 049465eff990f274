#pragma once
// What the input stage asks of a cipher: turn the next count bytes of an entry's data into
// plaintext, in place, in the order they stand in the archive. The traditional cipher and WinZip
// AES both sit behind it, so the read-ahead thread runs either without knowing which.

#include <cstdint>

class TEntryDecryptor {
 public:
  virtual ~TEntryDecryptor() = default;
  // A count of zero or less does nothing.
  virtual void Decrypt(uint8_t* buffer, int32_t count) = 0;

 protected:
  TEntryDecryptor() = default;
  TEntryDecryptor(const TEntryDecryptor&) = default;
  TEntryDecryptor& operator=(const TEntryDecryptor&) = default;
};
