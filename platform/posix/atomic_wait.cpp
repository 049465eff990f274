#include "platform/atomic_wait.h"

void WaitForChange(const std::atomic<uint32_t>& value, uint32_t old) {
  value.wait(old, std::memory_order_acquire);
}

void NotifyChange(std::atomic<uint32_t>& value) { value.notify_one(); }
