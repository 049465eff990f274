#pragma once
// Decrypts input chunks on a second thread while the decoder works through the current one.
// The traditional cipher is a serial chain through every byte, and WinZip AES authenticates
// every byte besides, so an encrypted entry otherwise costs its decryption time plus its
// decoding time; with chunks ahead decrypting beside the decoder it costs little more than the
// longer of the two. The same thread decodes small unencrypted entries ahead of their turn
// (TAheadTask jobs).
//
// Jobs run in the order they were started, so several chunks of one entry may be queued with
// the same decryptor, and a task queued behind them finds them done. Two traditional-cipher
// jobs next in line with keys of their own (chunks of two entries) are decrypted side by side,
// which takes less than one after the other. The caller must not touch a job's buffer,
// decryptor or task until Wait has returned for it. Events, reads and writes stay on the
// caller's thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "unzip/cipher.h"
#include "unzip/entry_decryptor.h"

// Work other than a decryption, run by the thread in its turn.
class TAheadTask {
 public:
  virtual void Run() = 0;

 protected:
  ~TAheadTask() = default;
};

class TDecryptAhead {
 public:
  // Jobs queued or running at most; Start waits for room beyond that.
  static constexpr uint32_t kDepth = 4;

  TDecryptAhead() = default;
  ~TDecryptAhead();
  TDecryptAhead(const TDecryptAhead&) = delete;
  TDecryptAhead& operator=(const TDecryptAhead&) = delete;

  // Queues the decryption of count bytes at buffer in place with decryptor, for the worker
  // (started on first use); returns the job's ticket.
  uint32_t Start(TEntryDecryptor& decryptor, uint8_t* buffer, int32_t count);
  // The same for the traditional cipher, whose jobs may be paired.
  uint32_t Start(TZipCipher& cipher, uint8_t* buffer, int32_t count);
  // Queues task.
  uint32_t Start(TAheadTask& task);
  // Returns once the job with that ticket, and every job before it, is done.
  void Wait(uint32_t ticket);
  // Returns once every job started is done; at once when there is none.
  void Wait();

 private:
  struct TJob {
    TEntryDecryptor* decryptor = nullptr;
    TZipCipher* cipher = nullptr;  // the decryptor, when it is the traditional cipher
    uint8_t* buffer = nullptr;
    int32_t count = 0;
    TAheadTask* task = nullptr;  // instead of a decryptor
  };

  uint32_t Queue(const TJob& job);
  void Work();
  // Runs job done and, where it pairs with the one after it, that one too; jobs run.
  uint32_t Run(uint32_t done);

  std::thread worker_;
  std::array<TJob, kDepth> jobs_;  // job n in slot n % kDepth
  bool stopping_ = false;
  // Jobs started and jobs finished; the worker sleeps while they are equal. A ticket is the
  // count of jobs started once the job is.
  std::atomic<uint32_t> posted_{0};
  std::atomic<uint32_t> finished_{0};
};
