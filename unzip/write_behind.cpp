#include "unzip/write_behind.h"

#include "platform/stream.h"
#include "unzip/unzip_errors.h"

TWriteBehind::~TWriteBehind() {
  if (!worker_.joinable()) return;
  Wait();
  stopping_ = true;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
  worker_.join();
}

uint8_t* TWriteBehind::HandOver(TStream& output, uint8_t* window, int32_t count) {
  Settle();
  if (!spare_) {
    spare_ = std::make_unique<uint8_t[]>(static_cast<size_t>(window_size_));
    free_ = spare_.get();
  }
  output_ = &output;
  window_ = window;
  count_ = count;
  if (!worker_.joinable()) worker_ = std::thread(&TWriteBehind::Work, this);
  // The release orders the job's fields before the count that the worker acquires.
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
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
  const uint32_t posted = posted_.load(std::memory_order_relaxed);
  for (uint32_t done = finished_.load(std::memory_order_acquire); done != posted;
       done = finished_.load(std::memory_order_acquire))
    finished_.wait(done, std::memory_order_acquire);
}

void TWriteBehind::Work() {
  uint32_t seen = 0;
  for (;;) {
    posted_.wait(seen, std::memory_order_acquire);
    seen = posted_.load(std::memory_order_acquire);
    if (stopping_) return;
    // After a refusal the rest of the file is not attempted: the entry is failing anyway.
    if (!refused_) refused_ = output_->Write(window_, count_) < count_;
    finished_.store(seen, std::memory_order_release);
    finished_.notify_one();
  }
}
