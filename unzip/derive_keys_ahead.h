#pragma once
// Derives the WinZip AES keys of entries still to come on a second thread, so that an AES
// entry's password check finds them ready instead of spending PBKDF2's thousand rounds of
// HMAC-SHA1 on the caller's thread before its data can start. The operation reads the salts of
// the next entries and queues them; an entry's check then asks for the keys of the salt it
// read. Keys are a function of password, strength and salt alone, so a job serves only a
// request that matches it in all three, and keys derived ahead are the keys derived in place.
//
// At most kSlots jobs are held, all for one password. The caller's thread never waits while
// there is work: a job it asks for that has not started it derives itself, and while the
// worker is busy with the one it needs, it derives the next job queued. Passwords and keys are
// wiped when a job is dropped. Only salts and keys cross to the worker; events, reads and
// writes stay with the caller.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "unzip/winzip_aes.h"

class TDeriveKeysAhead {
 public:
  static constexpr int kSlots = 16;

  TDeriveKeysAhead() = default;
  // Waits for a derivation under way (at most one PBKDF2), drops the rest.
  ~TDeriveKeysAhead();
  TDeriveKeysAhead(const TDeriveKeysAhead&) = delete;
  TDeriveKeysAhead& operator=(const TDeriveKeysAhead&) = delete;

  // Drops every job queued for another password; true when it had to (the entries they were
  // queued for must then be queued again).
  bool UsePassword(std::string_view password);
  bool HasRoom();
  // Queues the keys for the current password, strength (1..3) and SaltSize(strength) bytes of
  // salt; needs room.
  void Queue(uint8_t strength, const uint8_t* salt);
  // Keys aes as aes.Begin(password, strength, salt) does and returns the verifier, from the job
  // queued for them when there is one. Jobs queued before that one are dropped: their entries
  // were passed over.
  TWinZipAes::TVerifier Begin(TWinZipAes& aes, std::string_view password, uint8_t strength,
                              const uint8_t* salt);

  // Requests served from a job (ready, or derived on the spot from its queued salt); for tests.
  int64_t Hits() const { return hits_; }

 private:
  enum class TState : uint8_t { Free, Queued, Running, Done };
  struct TJob {
    TState state = TState::Free;
    uint64_t order = 0;       // in the order of queueing, from 1
    uint64_t generation = 0;  // of the password it was queued with
    uint8_t strength = 0;
    std::array<uint8_t, winzip_aes::kMaxSaltSize> salt = {};
    std::optional<TWinZipAes> keys;  // wiped by its destructor
    TWinZipAes::TVerifier verifier = {};
  };
  using TLock = std::unique_lock<std::mutex>;

  void Work();
  // Derives a queued job with the lock released meanwhile.
  void Derive(TLock& lock, TJob& job);
  TJob* Find(uint8_t strength, const uint8_t* salt);
  TJob* FirstQueued();
  bool Stale(const TJob& job) const;
  // Frees every stale job not under way.
  void Prune();
  static void Free(TJob& job);

  std::mutex mutex_;
  std::condition_variable work_;  // a job queued, or stopping
  std::condition_variable done_;  // a derivation finished
  std::array<TJob, kSlots> jobs_;
  std::string password_;
  uint64_t generation_ = 0;
  uint64_t queued_ = 0;  // the order of the last job queued
  uint64_t served_ = 0;  // the order of the last job asked for; jobs before it are stale
  int64_t hits_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};
