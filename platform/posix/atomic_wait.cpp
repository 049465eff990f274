#include "platform/atomic_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// std::atomic's wait yields the processor a few times before it sleeps, and a thread that
// waits for every small entry spends more in those yields than in its work: here the wait
// looks again for a short while, then sleeps on the futex at once. A change that nobody
// sleeps through costs no call to the system.

namespace {

constexpr int kLooks = 64;

// Threads asleep in WaitForChange, or about to be.
std::atomic<uint32_t> sleepers{0};

uint32_t* Word(const std::atomic<uint32_t>& value) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(&value));
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void WaitForChange(const std::atomic<uint32_t>& value, uint32_t old) {
  for (int look = 0; look < kLooks; ++look) {
    if (value.load(std::memory_order_acquire) != old) return;
    Pause();
  }
  while (value.load(std::memory_order_acquire) == old) {
    // Counted before the futex looks at the value: a notifier that changed it after that look
    // sees the count and wakes this thread.
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    ::syscall(SYS_futex, Word(value), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
}

void NotifyChange(std::atomic<uint32_t>& value) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (sleepers.load(std::memory_order_relaxed) == 0) return;
  ::syscall(SYS_futex, Word(value), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
