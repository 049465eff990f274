// A few of the system's own locks and condition variables shared by all counters, as the
// library's wait shares its pool, but with the value looked at under the lock: a change is
// made before the notifier passes through that lock, so the waiter either sees it or is
// already asleep when it is woken. The system's slim locks rather than std::mutex, which
// mingw-w64 builds on winpthreads: a hand-over there costs a trip through the wineserver
// under wine, some 40 times the time.

#include "platform/atomic_wait.h"

#include "platform/win32/windows_api.h"

namespace {

struct TWaitBucket {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

TWaitBucket& BucketOf(const void* address) {
  static TWaitBucket buckets[16];
  return buckets[(reinterpret_cast<uintptr_t>(address) >> 2) % 16];
}

}  // namespace

void WaitForChange(const std::atomic<uint32_t>& value, uint32_t old) {
  TWaitBucket& bucket = BucketOf(&value);
  AcquireSRWLockExclusive(&bucket.lock);
  while (value.load(std::memory_order_acquire) == old)
    SleepConditionVariableSRW(&bucket.changed, &bucket.lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&bucket.lock);
}

void NotifyChange(std::atomic<uint32_t>& value) {
  TWaitBucket& bucket = BucketOf(&value);
  AcquireSRWLockExclusive(&bucket.lock);
  ReleaseSRWLockExclusive(&bucket.lock);
  // Others may share the bucket: all of them look at their own counters again.
  WakeAllConditionVariable(&bucket.changed);
}
