// The pipeline under the packer: work runs on the workers, finishes run on the caller's
// thread in the order the steps were handed in, no more steps are pending than the window
// allows, and a failed work stops the finishes at its turn.

#include "pack/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Some work of a length that varies with i, so that later steps often end before earlier ones.
uint64_t Busy(int i) {
  uint64_t x = static_cast<uint64_t>(i) + 1;
  for (int n = 0; n < (7 - i % 7) * 20000; ++n) x = x * 6364136223846793005u + 1442695040888963407u;
  return x;
}

TEST(OrderedPipeline, FinishesInSubmissionOrderOnTheCallersThread) {
  constexpr int kSteps = 200;
  std::vector<uint64_t> computed(kSteps);
  std::vector<std::thread::id> workedOn(kSteps);
  std::vector<int> finished;
  std::vector<std::thread::id> finishedOn;
  {
    TOrderedPipeline pipeline(3, 5);
    for (int i = 0; i < kSteps; ++i) {
      pipeline.Submit(
          [&, i] {
            computed[i] = Busy(i);
            workedOn[i] = std::this_thread::get_id();
          },
          [&, i] {
            EXPECT_EQ(computed[i], Busy(i)) << "the finish sees its work's result";
            finished.push_back(i);
            finishedOn.push_back(std::this_thread::get_id());
          });
    }
    pipeline.Drain();
  }
  ASSERT_EQ(finished.size(), static_cast<size_t>(kSteps));
  for (int i = 0; i < kSteps; ++i) {
    EXPECT_EQ(finished[i], i);
    EXPECT_EQ(finishedOn[i], std::this_thread::get_id());
    EXPECT_NE(workedOn[i], std::this_thread::get_id());
  }
}

TEST(OrderedPipeline, HoldsNoMoreThanTheWindowAndRunsNoMoreThanItsThreads) {
  constexpr size_t kWindow = 4;
  constexpr unsigned kThreads = 2;
  size_t submitted = 0;
  size_t finished = 0;
  std::atomic<int> running = 0;
  std::atomic<int> mostRunning = 0;
  TOrderedPipeline pipeline(kThreads, kWindow);
  for (int i = 0; i < 100; ++i) {
    // Steps without work wait for their turn like the others.
    std::function<void()> work;
    if (i % 5 != 0) {
      work = [&, i] {
        const int now = ++running;
        int most = mostRunning.load();
        while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
        }
        Busy(i);
        --running;
      };
    }
    pipeline.Submit(work, [&] { ++finished; });
    ++submitted;
    EXPECT_LE(submitted - finished, kWindow);
  }
  pipeline.Drain();
  EXPECT_EQ(finished, submitted);
  EXPECT_LE(mostRunning.load(), static_cast<int>(kThreads));
}

TEST(OrderedPipeline, AFailedWorkStopsTheFinishesAtItsTurn) {
  std::vector<int> finished;
  std::string caught;
  {
    TOrderedPipeline pipeline(2, 3);
    try {
      for (int i = 0; i < 50; ++i) {
        pipeline.Submit(
            [i] {
              Busy(i);
              if (i == 5) throw std::runtime_error("piece 5 failed");
            },
            [&finished, i] { finished.push_back(i); });
      }
      pipeline.Drain();
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  }  // and the pipeline drops what is left without hanging
  EXPECT_EQ(caught, "piece 5 failed");
  EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
