// Two threads handing a counter back and forth, each sleeping until the other moved it: a
// notify lost between a waiter's look at the counter and its sleep leaves both asleep for
// ever, which mingw-w64's std::atomic::wait did within a few thousand turns under wine.

#include "platform/atomic_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

constexpr uint32_t kTurns = 200000;

struct TPingPong {
  std::atomic<uint32_t> counter{0};

  // Moves the counter on every turn whose parity is side's, waiting for the other's turns.
  void Play(uint32_t side) {
    for (uint32_t turn = side; turn < kTurns; turn += 2) {
      for (uint32_t now = counter.load(std::memory_order_acquire); now != turn;
           now = counter.load(std::memory_order_acquire))
        WaitForChange(counter, now);
      counter.store(turn + 1, std::memory_order_release);
      NotifyChange(counter);
    }
  }
};

TEST(AtomicWait, TwoThreadsHandingACounterBackAndForthNeverBothSleep) {
  auto game = std::make_shared<TPingPong>();
  std::promise<void> over;
  std::future<void> finished = over.get_future();
  // Detached, so that a lost wake-up fails the test instead of hanging it.
  std::thread([game, over = std::move(over)]() mutable {
    std::thread other([game] { game->Play(1); });
    game->Play(0);
    other.join();
    over.set_value();
  }).detach();
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "stuck at turn " << game->counter.load();
  EXPECT_EQ(game->counter.load(), kTurns);
}

TEST(AtomicWait, ReturnsAtOnceWhenTheValueHasMovedAlready) {
  std::atomic<uint32_t> value{5};
  WaitForChange(value, 4);
  EXPECT_EQ(value.load(), 5u);
}

}  // namespace
