// The decryption thread's queue: jobs run on one thread beside the caller's, in the order they
// were started, more of them than the queue holds at once included; waiting for a job's ticket
// finds it and every job before it done.

#include "unzip/decrypt_ahead.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Adds one to every byte and notes the job and the thread it ran on.
class RecordingDecryptor : public TEntryDecryptor {
 public:
  void Decrypt(uint8_t* buffer, int32_t count) override {
    for (int32_t i = 0; i < count; ++i) ++buffer[i];
    const std::lock_guard lock(mutex);
    jobs.push_back(buffer[0]);
    threads.push_back(std::this_thread::get_id());
  }
  std::mutex mutex;
  std::vector<int> jobs;
  std::vector<std::thread::id> threads;
};

TEST(DecryptAhead, RunsJobsInOrderOnOneOtherThread) {
  constexpr int kJobs = 3 * TDecryptAhead::kDepth + 1;
  RecordingDecryptor decryptor;
  std::vector<std::vector<uint8_t>> buffers;
  for (int job = 0; job < kJobs; ++job) buffers.emplace_back(100 + job, static_cast<uint8_t>(job));
  std::vector<uint32_t> tickets;
  {
    TDecryptAhead ahead;
    for (auto& buffer : buffers)
      tickets.push_back(ahead.Start(decryptor, buffer.data(), static_cast<int32_t>(buffer.size())));
    ahead.Wait(tickets[4]);
    {
      const std::lock_guard lock(decryptor.mutex);
      ASSERT_GE(decryptor.jobs.size(), 5u);
    }
    for (int job = 0; job < 5; ++job)
      EXPECT_EQ(std::vector<uint8_t>(100 + job, static_cast<uint8_t>(job + 1)), buffers[job]);
    ahead.Wait();
  }
  std::vector<int> order;
  for (int job = 0; job < kJobs; ++job) order.push_back(job + 1);
  EXPECT_EQ(order, decryptor.jobs);
  for (const std::thread::id& id : decryptor.threads) {
    EXPECT_EQ(decryptor.threads.front(), id);
    EXPECT_NE(std::this_thread::get_id(), id);
  }
  for (int job = 0; job < kJobs; ++job)
    EXPECT_EQ(std::vector<uint8_t>(100 + job, static_cast<uint8_t>(job + 1)), buffers[job]);
}

}  // namespace
