// The decryption thread's queue: jobs run on one thread beside the caller's, in the order they
// were started, more of them than the queue holds at once included; waiting for a job's ticket
// finds it and every job before it done; traditional-cipher jobs run side by side still
// decrypt every entry as it would alone.

#include "unzip/decrypt_ahead.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// Chunks of several entries in an order where neighbours share keys or not: whatever runs side
// by side, each entry's chunks must decrypt in their order, as one call over the whole would.
// The first entry's one long chunk keeps the thread busy while the others queue up behind it.
TEST(DecryptAhead, TraditionalChunksOfSeveralEntriesDecryptAsEachAlone) {
  const size_t lengths[] = {4 << 20, 9000, 10000, 11000};
  constexpr int kEntries = 4;
  std::vector<uint8_t> plain[kEntries];
  TZipCipher keys[kEntries];
  std::vector<uint8_t> expected[kEntries];
  for (int e = 0; e < kEntries; ++e) {
    for (size_t i = 0; i < lengths[e]; ++i) plain[e].push_back(static_cast<uint8_t>(i * (e + 3)));
    keys[e].InitKeys("entry " + std::to_string(e));
    TZipCipher alone = keys[e];
    expected[e] = plain[e];
    alone.DecryptBuffer(expected[e].data(), static_cast<int32_t>(expected[e].size()));
  }
  // (entry, bytes) in the order queued; each entry's pieces add up to its length.
  // (entry, bytes) in the order queued; each entry's pieces add up to its length. Whether the
  // long chunk pairs with the next or not, two chunks of entry 2 come next in line together.
  const std::pair<int, int32_t> pieces[] = {{0, 4 << 20}, {1, 4000}, {2, 3000},
                                            {2, 3000},    {2, 4000}, {3, 5000},
                                            {1, 2000},    {1, 3000}, {3, 6000}};
  std::vector<uint8_t> data[kEntries] = {plain[0], plain[1], plain[2], plain[3]};
  size_t at[kEntries] = {};
  {
    TDecryptAhead ahead;
    for (const auto& [e, size] : pieces) {
      ahead.Start(keys[e], data[e].data() + at[e], size);
      at[e] += static_cast<size_t>(size);
    }
    ahead.Wait();
  }
  for (int e = 0; e < kEntries; ++e) {
    ASSERT_EQ(plain[e].size(), at[e]);
    EXPECT_TRUE(expected[e] == data[e]) << "entry " << e;
  }
}

}  // namespace
