/*
 * Runs at most one write-and-CRC job at a time, described by the job fields and an atomic state
 * that moves from idle to posted to running and back. HandOver posts a job and starts the worker
 * on first use. Whichever thread wins Claim, the worker in Work or the caller in Wait, runs that
 * job. The destructor waits out any job before it tells the worker to stop.
 */
#include "unzip/write_behind.h"

#include <chrono>

#include "platform/stream.h"
#include "unzip/crc32.h"
#include "unzip/unzip_errors.h"

TWriteBehind::~TWriteBehind() {
  if (!worker_.joinable()) return;
  Wait();
  // Stopping is stored only once the state is idle, so a posted window is always written before
  // the worker leaves.
  state_.store(kStopping, std::memory_order_release);
  state_.notify_all();
  worker_.join();
}

uint8_t* TWriteBehind::HandOver(TStream& output, uint8_t* window, int32_t count, uint32_t& crc) {
  // Finishes the previous job before its fields are overwritten, and raises a refused write before
  // anything new is posted.
  Settle();
  if (!spare_) {
    spare_ = std::make_unique<uint8_t[]>(static_cast<size_t>(window_size_));
    free_ = spare_.get();
  }
  output_ = &output;
  window_ = window;
  count_ = count;
  crc_ = &crc;
  if (!worker_.joinable()) worker_ = std::thread(&TWriteBehind::Work, this);
  state_.store(kPosted, std::memory_order_release);
  state_.notify_all();
  uint8_t* const next = free_;
  free_ = window;
  return next;
}

void TWriteBehind::Settle() {
  Wait();
  if (!refused_) return;
  refused_ = false;
  throw ECantWriteUCF();
}

void TWriteBehind::Drain() {
  Wait();
  refused_ = false;
}

void TWriteBehind::Wait() {
  if (Claim()) {
    RunJob();
    return;
  }
  for (uint32_t state = state_.load(std::memory_order_acquire); state != kIdle;
       state = state_.load(std::memory_order_acquire))
    AwaitChange(state);
}

void TWriteBehind::AwaitChange(uint32_t state) {
  const auto until = std::chrono::steady_clock::now() + kSpinTime;
  while (state_.load(std::memory_order_acquire) == state) {
    if (std::chrono::steady_clock::now() > until) {
      state_.wait(state, std::memory_order_acquire);
      return;
    }
    std::this_thread::yield();
  }
}

bool TWriteBehind::Claim() {
  uint32_t expected = kPosted;
  // The compare-exchange from kPosted succeeds for exactly one thread, so a job never runs twice.
  return state_.compare_exchange_strong(expected, kRunning, std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

void TWriteBehind::RunJob() {
  CRCBuffer(*crc_, window_, count_);
  // After a refusal the rest of the file is not attempted: the entry is failing anyway.
  if (!refused_) refused_ = output_->Write(window_, count_) < count_;
  state_.store(kIdle, std::memory_order_release);
  state_.notify_all();
}

void TWriteBehind::Work() {
  for (;;) {
    const uint32_t state = state_.load(std::memory_order_acquire);
    if (state == kStopping) return;
    if (state == kPosted && Claim())
      RunJob();
    else
      AwaitChange(state);
  }
}
