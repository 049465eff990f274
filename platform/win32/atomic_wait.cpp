// A few locks and condition variables shared by all counters, as the library's own wait does,
// but with the value looked at under the lock: a change is made before the notifier passes
// through that lock, so the waiter either sees it or is already waiting when it is notified.

#include "platform/atomic_wait.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace {

struct TWaitBucket {
  std::mutex lock;
  std::condition_variable changed;
};

TWaitBucket& BucketOf(const void* address) {
  static TWaitBucket buckets[16];
  return buckets[(reinterpret_cast<uintptr_t>(address) >> 2) % 16];
}

}  // namespace

void WaitForChange(const std::atomic<uint32_t>& value, uint32_t old) {
  TWaitBucket& bucket = BucketOf(&value);
  std::unique_lock<std::mutex> hold(bucket.lock);
  bucket.changed.wait(hold, [&] { return value.load(std::memory_order_acquire) != old; });
}

void NotifyChange(std::atomic<uint32_t>& value) {
  TWaitBucket& bucket = BucketOf(&value);
  { const std::lock_guard<std::mutex> hold(bucket.lock); }
  // Others may share the bucket: all of them look at their own counters again.
  bucket.changed.notify_all();
}
