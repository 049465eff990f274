#pragma once
// Writes an output file's full windows, and runs them through its CRC-32, on a second thread
// while the decoder fills the next one. A window's write to a file in memory or in the cache
// costs about a fifth of its decoding, so the two overlap instead of taking turns.
//
// Two windows take turns: the caller hands one over and gets the other back, emptied once its
// own write is done. A write that the worker has not begun when the caller needs its window
// is done by the caller itself: on a machine whose cores are all busy the worker may wait long
// for one, and the caller then works on as if there were no worker. Only the window and the output
// stream cross to the worker; the caller must not touch that stream between a hand-over and Settle
// or Drain. A refused write is remembered and raised (ECantWriteUCF) on the caller's thread at its
// next hand-over or at Settle, so a full disk still ends the entry it happened in. Events, checks
// and the CRC stay with the caller.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class TStream;

class TWriteBehind {
 public:
  // windowSize: the size of the windows handed over (the spare one is allocated on first use).
  explicit TWriteBehind(int32_t windowSize) : window_size_(windowSize) {}
  ~TWriteBehind();
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;

  // Has the worker add count bytes of window to the CRC register crc and write them to output,
  // and returns the window to fill next. Raises ECantWriteUCF, handing nothing over, when a
  // write since the last Settle or Drain was refused.
  uint8_t* HandOver(TStream& output, uint8_t* window, int32_t count, uint32_t& crc);
  // Returns once everything handed over is written and in its CRC register; raises
  // ECantWriteUCF when a write was refused.
  void Settle();
  // Like Settle, for a way out that already carries its own failure: reports nothing.
  void Drain();

 private:
  // Returns once no job is posted or running, running a posted one itself.
  void Wait();
  // Takes the posted job for the calling thread; false when there is none to take.
  bool Claim();
  void RunJob();
  void Work();
  // Returns once the state is no longer state: looks again for a while before it sleeps, since
  // the next window comes within a window's decoding and a sleep and wake-up cost about as
  // much as a window's write.
  void AwaitChange(uint32_t state);

  static constexpr std::chrono::microseconds kSpinTime{200};

  enum : uint32_t { kIdle, kPosted, kRunning, kStopping };

  int32_t window_size_;
  std::unique_ptr<uint8_t[]> spare_;
  uint8_t* free_ = nullptr;  // the window that is neither being filled nor written
  std::thread worker_;
  // The job: written by the caller before posting, read by the worker after.
  TStream* output_ = nullptr;
  const uint8_t* window_ = nullptr;
  int32_t count_ = 0;
  uint32_t* crc_ = nullptr;
  // Set by whoever runs a job, read and cleared by the caller once no job runs.
  bool refused_ = false;
  // The job's state; a release store of kPosted or kIdle hands the fields above over.
  std::atomic<uint32_t> state_{kIdle};
};
