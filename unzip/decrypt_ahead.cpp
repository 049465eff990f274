#include "unzip/decrypt_ahead.h"

TDecryptAhead::~TDecryptAhead() {
  if (!worker_.joinable()) return;
  Wait();
  stopping_ = true;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
  worker_.join();
}

void TDecryptAhead::Start(TEntryDecryptor& decryptor, uint8_t* buffer, int32_t count) {
  Wait();
  decryptor_ = &decryptor;
  buffer_ = buffer;
  count_ = count;
  if (!worker_.joinable()) worker_ = std::thread(&TDecryptAhead::Work, this);
  // The release orders the job's fields before the count that the worker acquires.
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
}

void TDecryptAhead::Wait() {
  const uint32_t posted = posted_.load(std::memory_order_relaxed);
  for (uint32_t done = finished_.load(std::memory_order_acquire); done != posted;
       done = finished_.load(std::memory_order_acquire))
    finished_.wait(done, std::memory_order_acquire);
}

void TDecryptAhead::Work() {
  uint32_t seen = 0;
  for (;;) {
    posted_.wait(seen, std::memory_order_acquire);
    seen = posted_.load(std::memory_order_acquire);
    if (stopping_) return;
    decryptor_->Decrypt(buffer_, count_);
    finished_.store(seen, std::memory_order_release);
    finished_.notify_one();
  }
}
