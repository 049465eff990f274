// The output written behind the decoder: every window reaches the stream and its CRC register
// whole and in order (on the worker, or on the caller where the worker had not begun it), the
// caller gets the other window back to fill, and a refused write is raised on the caller's
// thread, at the next hand-over or when the entry settles, and only once.

#include "unzip/write_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/stream.h"
#include "unzip/crc32.h"
#include "unzip/unzip_errors.h"

namespace {

constexpr int32_t kWindow = 64;

// The CRC register of the tests that do not look at it.
uint32_t crc_ = 0;

// Keeps what is written and on which thread; refuses (takes part of) the write number
// refuseAt, counting from 1, and every one after it.
class RecordingStream : public TStream {
 public:
  explicit RecordingStream(int refuseAt = 0) : refuse_at_(refuseAt) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override {
    threads.push_back(std::this_thread::get_id());
    ++writes;
    if (refuse_at_ > 0 && writes >= refuse_at_) count /= 2;
    data.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    finished.fetch_add(1, std::memory_order_release);
    return count;
  }
  int64_t Seek64(int64_t, int) override { return static_cast<int64_t>(data.size()); }

  std::string data;
  std::vector<std::thread::id> threads;
  int writes = 0;
  std::atomic<int> finished{0};  // for a look from outside while the worker writes

 private:
  int refuse_at_;
};

// Fills windows with letters, hands each over, and returns the text that went out.
std::string HandOverWindows(TWriteBehind& writer, TStream& output, uint8_t* first, int count,
                            uint32_t& crc) {
  std::string sent;
  uint8_t* window = first;
  for (int i = 0; i < count; ++i) {
    std::memset(window, 'a' + i, kWindow);
    sent.append(kWindow, static_cast<char>('a' + i));
    uint8_t* const next = writer.HandOver(output, window, kWindow - i, crc);
    sent.resize(sent.size() - static_cast<size_t>(i));
    EXPECT_NE(next, window);
    window = next;
  }
  return sent;
}

TEST(WriteBehind, WritesEveryWindowWholeAndInOrder) {
  uint8_t window[kWindow];
  RecordingStream output;
  TWriteBehind writer(kWindow);
  uint32_t crc = 0xFFFFFFFF;
  const std::string sent = HandOverWindows(writer, output, window, 6, crc);
  writer.Settle();
  EXPECT_EQ(output.data, sent);
  EXPECT_EQ(output.writes, 6);
  // The register went through the windows in their order.
  uint32_t whole = 0xFFFFFFFF;
  CRCBuffer(whole, reinterpret_cast<const uint8_t*>(sent.data()),
            static_cast<int32_t>(sent.size()));
  EXPECT_EQ(crc, whole);
}

// Nobody on the caller's side waits or settles: only the worker can have written the window.
TEST(WriteBehind, TheWorkerWritesWhileTheCallerGoesOn) {
  uint8_t window[kWindow] = {};
  RecordingStream output;
  TWriteBehind writer(kWindow);
  writer.HandOver(output, window, kWindow, crc_);
  while (output.finished.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  ASSERT_EQ(output.threads.size(), 1u);
  EXPECT_NE(output.threads[0], std::this_thread::get_id());
  writer.Settle();
}

TEST(WriteBehind, TwoWindowsTakeTurns) {
  uint8_t window[kWindow];
  RecordingStream output;
  TWriteBehind writer(kWindow);
  uint8_t* const spare = writer.HandOver(output, window, 1, crc_);
  EXPECT_EQ(writer.HandOver(output, spare, 1, crc_), window);
  EXPECT_EQ(writer.HandOver(output, window, 1, crc_), spare);
  writer.Settle();
  EXPECT_EQ(output.writes, 3);
}

struct RefusalCase {
  const char* name;
  int refuseAt;   // which write the stream cuts short
  int handOvers;  // how many windows the caller hands over
  int raisedAt;   // the hand-over (1-based) that raises; 0: Settle raises
};

class WriteBehindRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(WriteBehindRefusal, IsRaisedOnTheCallersThreadOnce) {
  const RefusalCase& c = GetParam();
  uint8_t first[kWindow] = {};
  RecordingStream output(c.refuseAt);
  TWriteBehind writer(kWindow);
  uint8_t* window = first;
  int raisedAt = -1;
  for (int i = 1; i <= c.handOvers && raisedAt < 0; ++i) {
    try {
      window = writer.HandOver(output, window, kWindow, crc_);
    } catch (const ECantWriteUCF&) {
      raisedAt = i;
    }
  }
  if (raisedAt < 0) {
    EXPECT_THROW(writer.Settle(), ECantWriteUCF);
    raisedAt = 0;
  }
  EXPECT_EQ(raisedAt, c.raisedAt);
  // Nothing after the refused write was attempted, and the refusal is not raised twice.
  EXPECT_EQ(output.writes, c.refuseAt);
  EXPECT_NO_THROW(writer.Settle());
  // The next file starts clean.
  RecordingStream next;
  writer.HandOver(next, window, kWindow, crc_);
  writer.Settle();
  EXPECT_EQ(next.data.size(), static_cast<size_t>(kWindow));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteBehindRefusal,
                         testing::Values(RefusalCase{"LastWindow", 3, 3, 0},
                                         RefusalCase{"FirstOfMany", 1, 5, 2},
                                         RefusalCase{"Middle", 2, 5, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteBehind, DrainWaitsAndForgetsARefusal) {
  uint8_t window[kWindow] = {};
  RecordingStream output(1);
  TWriteBehind writer(kWindow);
  writer.HandOver(output, window, kWindow, crc_);
  writer.Drain();
  EXPECT_EQ(output.writes, 1);
  EXPECT_NO_THROW(writer.Settle());
}

}  // namespace
