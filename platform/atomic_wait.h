#pragma once
// Sleeping until an atomic counter moves, and waking the thread that sleeps on it: what
// std::atomic's wait and notify do. On Linux they are the futex. mingw-w64's libstdc++ (GCC
// 12) builds them on a condition variable but reads the value before it takes the lock, so a
// notify that comes in between is lost and the waiter sleeps for ever; on Windows these are
// built correctly on the system's own locks and condition variables.

#include <atomic>
#include <cstdint>

// Returns once value is no longer old (read with acquire).
void WaitForChange(const std::atomic<uint32_t>& value, uint32_t old);
// Wakes the thread waiting for value to change, after value was changed.
void NotifyChange(std::atomic<uint32_t>& value);
