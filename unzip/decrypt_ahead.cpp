/*
 * Runs queued jobs on one worker thread, using kDepth ring slots and two wrapping counters.
 * posted_ counts the jobs the caller has written, and finished_ counts the jobs the worker has
 * done. Queue fills a slot before publishing posted_, and the worker publishes finished_ after
 * running it. Wait sleeps on finished_ until a ticket is reached.
 */
#include "unzip/decrypt_ahead.h"

#include "platform/atomic_wait.h"

namespace {

// Whether counter has reached ticket; both wrap around together.
bool Reached(uint32_t counter, uint32_t ticket) {
  // The signed difference survives wraparound: counter 2 has reached ticket 0xFFFFFFFF, because 2
  // - 0xFFFFFFFF wraps to 3.
  return static_cast<int32_t>(counter - ticket) >= 0;
}

}  // namespace

TDecryptAhead::~TDecryptAhead() {
  if (!worker_.joinable()) return;
  Wait();
  // Every queued job finishes first; the extra posted count then wakes the worker, which sees
  // stopping_ and returns.
  stopping_ = true;
  posted_.fetch_add(1, std::memory_order_release);
  NotifyChange(posted_);
  worker_.join();
}

uint32_t TDecryptAhead::Start(TEntryDecryptor& decryptor, uint8_t* buffer, int32_t count) {
  return Queue({&decryptor, nullptr, buffer, count});
}

uint32_t TDecryptAhead::Start(TZipCipher& cipher, uint8_t* buffer, int32_t count) {
  return Queue({&cipher, &cipher, buffer, count});
}

uint32_t TDecryptAhead::Start(TAheadTask& task) {
  return Queue({nullptr, nullptr, nullptr, 0, &task});
}

uint32_t TDecryptAhead::Queue(const TJob& job) {
  const uint32_t posted = posted_.load(std::memory_order_relaxed);
  // The slot is free once the job kDepth places before this one is done.
  Wait(posted - kDepth + 1);
  jobs_[posted % kDepth] = job;
  if (!worker_.joinable()) worker_ = std::thread(&TDecryptAhead::Work, this);
  // The release orders the job's fields before the count that the worker acquires.
  posted_.store(posted + 1, std::memory_order_release);
  NotifyChange(posted_);
  return posted + 1;
}

void TDecryptAhead::Wait(uint32_t ticket) {
  for (uint32_t done = finished_.load(std::memory_order_acquire); !Reached(done, ticket);
       done = finished_.load(std::memory_order_acquire))
    WaitForChange(finished_, done);
}

void TDecryptAhead::Wait() { Wait(posted_.load(std::memory_order_relaxed)); }

void TDecryptAhead::Work() {
  uint32_t done = 0;
  for (;;) {
    WaitForChange(posted_, done);
    if (stopping_) return;
    done += Run(done);
    finished_.store(done, std::memory_order_release);
    NotifyChange(finished_);
  }
}

uint32_t TDecryptAhead::Run(uint32_t done) {
  const TJob& job = jobs_[done % kDepth];
  // The acquire load makes the next slot's fields visible. Only jobs on different cipher objects
  // are paired; jobs sharing one cipher run singly and in order.
  if (job.cipher && posted_.load(std::memory_order_acquire) - done >= 2) {
    const TJob& next = jobs_[(done + 1) % kDepth];
    if (next.cipher && next.cipher != job.cipher) {
      TZipCipher::DecryptPair(*job.cipher, job.buffer, job.count, *next.cipher, next.buffer,
                              next.count);
      return 2;
    }
  }
  if (job.task)
    job.task->Run();
  else
    job.decryptor->Decrypt(job.buffer, job.count);
  return 1;
}
