#pragma once
// Decrypts the next input chunk on a second thread while the decoder works through the
// current one. The traditional cipher is a serial chain through every byte, and WinZip AES
// authenticates every byte besides, so an encrypted entry otherwise costs its decryption time
// plus its decoding time; with the chunk ahead decrypting beside the decoder it costs little
// more than the longer of the two.
//
// Only the bytes of one buffer and one decryptor cross to the worker; the caller must not
// touch either between Start and Wait. Events, reads and writes stay on the caller's thread.

#include <atomic>
#include <cstdint>
#include <thread>

#include "unzip/entry_decryptor.h"

class TDecryptAhead {
 public:
  TDecryptAhead() = default;
  ~TDecryptAhead();
  TDecryptAhead(const TDecryptAhead&) = delete;
  TDecryptAhead& operator=(const TDecryptAhead&) = delete;

  // Decrypts count bytes at buffer in place with decryptor, on the worker (started on first
  // use).
  void Start(TEntryDecryptor& decryptor, uint8_t* buffer, int32_t count);
  // Returns once the job Start handed over is done; at once when there is none.
  void Wait();

 private:
  void Work();

  std::thread worker_;
  TEntryDecryptor* decryptor_ = nullptr;
  uint8_t* buffer_ = nullptr;
  int32_t count_ = 0;
  bool stopping_ = false;
  // Jobs handed over and jobs finished; the worker sleeps while they are equal.
  std::atomic<uint32_t> posted_{0};
  std::atomic<uint32_t> finished_{0};
};
