#pragma once
// Work spread over a few threads, its results taken up on the caller's thread in the order the
// work was handed in. Each step pairs work (run on any worker) with a finish (run on the caller's
// thread once the step's work is done and every earlier step is finished), so whatever the
// finishes write comes out in submission order, whatever the number of threads. At most a
// window of steps is pending at a time: handing in more first finishes the oldest, which bounds
// the memory the steps hold. An exception thrown by a step's work reaches the caller when that
// step's turn to finish comes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class TOrderedPipeline {
 public:
  TOrderedPipeline(unsigned threads, size_t window);
  // Drops the work not yet started and waits for the steps being worked on; no finish runs.
  ~TOrderedPipeline();
  TOrderedPipeline(const TOrderedPipeline&) = delete;
  TOrderedPipeline& operator=(const TOrderedPipeline&) = delete;

  // work may be empty: the step is then ready at once and waits only for its turn.
  void Submit(std::function<void()> work, std::function<void()> finish);
  // Finishes every step handed in so far.
  void Drain();

 private:
  struct TStep {
    std::future<void> Done;  // none for a step without work
    std::function<void()> Finish;
  };

  void FinishOldest();
  void Work();

  size_t window_;
  std::deque<TStep> pending_;  // the caller's alone
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
