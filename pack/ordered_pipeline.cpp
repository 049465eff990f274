/*
 * Submit pushes each step's future onto pending_, which only the caller's thread touches, and its
 * task onto queue_, which the workers take from under mutex_. FinishOldest waits on the front
 * future before running its finish, which keeps finishes in submission order.
 */
#include "pack/ordered_pipeline.h"

#include <algorithm>

TOrderedPipeline::TOrderedPipeline(unsigned threads, size_t window)
    : window_(std::max<size_t>(window, 1)) {
  // At least one worker runs even when threads is 0, so submitted work is never left waiting.
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) workers_.emplace_back([this] { Work(); });
}

TOrderedPipeline::~TOrderedPipeline() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Tasks not yet started are destroyed here; their steps' finishes never run.
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TOrderedPipeline::Submit(std::function<void()> work, std::function<void()> finish) {
  while (pending_.size() >= window_) FinishOldest();
  if (!work) {
    // Ready at once: no future, whose promise would cost a system call to set.
    pending_.push_back({{}, std::move(finish)});
    return;
  }
  std::packaged_task<void()> task(std::move(work));
  pending_.push_back({task.get_future(), std::move(finish)});
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TOrderedPipeline::Drain() {
  while (!pending_.empty()) FinishOldest();
}

void TOrderedPipeline::FinishOldest() {
  TStep step = std::move(pending_.front());
  pending_.pop_front();
  // get rethrows what the work threw; the step is already popped, so its finish is skipped.
  if (step.Done.valid()) step.Done.get();
  step.Finish();
}

void TOrderedPipeline::Work() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}
