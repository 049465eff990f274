// Reads and writes of whole blocks pass an empty buffer in one transfer of the inner stream.
// Nothing but the number of inner transfers may change: bytes, positions, PutBack, refused
// writes and the fill and flush events must be those of the block-by-block way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/platform_errors.h"
#include "support/buffered_stream.h"

namespace {

constexpr int32_t kBlock = 8192;

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 509);
  return bytes;
}

// Counts the transfers; can hand out at most maxRead bytes per read (as a pipe or a
// failing device may) and refuse writes past writeLimit (as a full disk does).
class TCountingStream : public TMemoryStream {
 public:
  int32_t Read(void* buffer, int32_t count) override {
    ++reads;
    return TMemoryStream::Read(buffer, std::min(count, maxRead));
  }
  int32_t Write(const void* buffer, int32_t count) override {
    ++writes;
    const int64_t room = std::max<int64_t>(0, writeLimit - Position());
    return TMemoryStream::Write(buffer, static_cast<int32_t>(std::min<int64_t>(count, room)));
  }
  int reads = 0;
  int writes = 0;
  int32_t maxRead = INT32_MAX;
  int64_t writeLimit = INT64_MAX;
};

TCountingStream* Filled(TCountingStream& inner, const std::string& content) {
  inner.WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
  inner.SetPosition(0);
  inner.reads = 0;
  inner.writes = 0;
  return &inner;
}

TEST(BufferBypass, ChunkReadThroughAnEmptyBufferIsOneInnerRead) {
  const std::string content = Pattern(100000);
  TCountingStream inner;
  TS_BufferStream stream(Filled(inner, content), kBlock);
  std::string chunk(32768, '\0');
  ASSERT_EQ(stream.Read(chunk.data(), 32768), 32768);
  EXPECT_EQ(chunk, content.substr(0, 32768));
  EXPECT_EQ(inner.reads, 1);
  EXPECT_EQ(stream.Position(), 32768);
  // The buffer stands as after a block read out whole: a byte can be put back.
  stream.PutBack('!');
  char next[3];
  ASSERT_EQ(stream.Read(next, 3), 3);
  EXPECT_EQ(std::string(next, 3), "!" + content.substr(32768, 2));
}

TEST(BufferBypass, ReadFromInsideABlockUsesTheBufferThenWholeBlocksThenOneFill) {
  const std::string content = Pattern(100000);
  TCountingStream inner;
  TS_BufferStream stream(Filled(inner, content), kBlock);
  std::string head(46, '\0');
  ASSERT_EQ(stream.Read(head.data(), 46), 46);  // a header: fills the first block
  std::string chunk(32768, '\0');
  ASSERT_EQ(stream.Read(chunk.data(), 32768), 32768);
  EXPECT_EQ(chunk, content.substr(46, 32768));
  EXPECT_EQ(inner.reads, 3);  // the first fill, three blocks at once, the fill for the last 46
  EXPECT_EQ(stream.Position(), 46 + 32768);
  EXPECT_EQ(inner.Position(), 5 * kBlock);  // read ahead as block by block
}

// A fill handler, or a descendant that replaces the fill, must see every block.
class TCountingFills : public TS_BufferStream {
 public:
  using TS_BufferStream::TS_BufferStream;
  bool FillBuffer() override {
    ++fills;
    return TS_BufferStream::FillBuffer();
  }
  int fills = 0;
};

TEST(BufferBypass, FillHandlersAndDescendantsStillSeeEveryBlock) {
  const std::string content = Pattern(40000);
  {
    TCountingStream inner;
    TS_BufferStream stream(Filled(inner, content), kBlock);
    int filled = 0;
    stream.OnBufferFilled = [&filled](TS_BufferStream&) { ++filled; };
    std::string chunk(32768, '\0');
    ASSERT_EQ(stream.Read(chunk.data(), 32768), 32768);
    EXPECT_EQ(filled, 4);
    EXPECT_EQ(inner.reads, 4);
  }
  {
    TCountingStream inner;
    TCountingFills stream(Filled(inner, content), kBlock);
    std::string chunk(32768, '\0');
    ASSERT_EQ(stream.Read(chunk.data(), 32768), 32768);
    EXPECT_EQ(stream.fills, 4);
  }
}

TEST(BufferBypass, ChunkWritesGoOutInOneTransferAndTheRestWaits) {
  TCountingStream inner;
  const std::string data = Pattern(20000);
  {
    TS_BufferStream stream(&inner, kBlock);
    ASSERT_EQ(stream.Write(data.data(), 20000), 20000);
    EXPECT_EQ(inner.writes, 1);
    EXPECT_EQ(inner.Size(), 2 * kBlock);
    EXPECT_EQ(stream.Position(), 20000);
    EXPECT_EQ(stream.Size(), 20000);
  }
  EXPECT_EQ(inner.View(), data);
}

TEST(BufferBypass, FlushHandlerStillSeesEveryBlock) {
  TCountingStream inner;
  TS_BufferStream stream(&inner, kBlock);
  int flushed = 0;
  stream.OnBufferFlushed = [&flushed](TS_BufferStream&) { ++flushed; };
  const std::string data = Pattern(32768);
  ASSERT_EQ(stream.Write(data.data(), 32768), 32768);
  EXPECT_EQ(flushed, 4);
  EXPECT_EQ(inner.writes, 4);
}

// Two streams over equal inner streams, one forced block by block by its (empty-handed) event
// handlers: every answer, every position and the final bytes must agree, whatever the inner
// stream refuses or cuts short.
struct TPair {
  TPair(const std::string& content, int32_t maxRead, int64_t writeLimit)
      : blocks(Filled(innerBlocks, content), kBlock), direct(Filled(innerDirect, content), kBlock) {
    for (TCountingStream* inner : {&innerBlocks, &innerDirect}) {
      inner->maxRead = maxRead;
      inner->writeLimit = writeLimit;
    }
    blocks.OnBufferFilled = [](TS_BufferStream&) {};
    blocks.OnBufferFlushed = [](TS_BufferStream&) {};
  }
  TCountingStream innerBlocks, innerDirect;
  TS_BufferStream blocks, direct;
};

// PutBack's answer: the byte put back, or "overflow".
std::string TryPutBack(TS_BufferStream& stream, uint8_t byte) {
  try {
    stream.PutBack(byte);
    return "put back";
  } catch (const EStreamError&) {
    return "overflow";
  }
}

// Seek's answer: the new position, or the failure to write what was pending first.
std::string TrySeek(TS_BufferStream& stream, int32_t to) {
  try {
    return std::to_string(stream.Seek(to, 0));
  } catch (const Exception& error) {
    return error.Message();
  }
}

struct TRandomCase {
  int32_t maxRead;
  int64_t writeLimit;
};

class BufferBypassRandom : public testing::TestWithParam<TRandomCase> {};

TEST_P(BufferBypassRandom, AgreesWithTheBlockByBlockWay) {
  std::mt19937 random(static_cast<uint32_t>(GetParam().maxRead ^ GetParam().writeLimit));
  const std::string content = Pattern(150000);
  TPair pair(content, GetParam().maxRead, GetParam().writeLimit);
  const std::vector<int32_t> sizes = {1, 7, 46, 8191, 8192, 8193, 16384, 20000, 32768, 40000};
  for (int step = 0; step < 400; ++step) {
    const int32_t n = sizes[random() % sizes.size()];
    switch (random() % 5) {
      case 0:
      case 1: {
        std::string a(static_cast<size_t>(n), '\0');
        std::string b(static_cast<size_t>(n), '\0');
        const int32_t gotA = pair.blocks.Read(a.data(), n);
        ASSERT_EQ(pair.direct.Read(b.data(), n), gotA) << "step " << step;
        ASSERT_EQ(a, b) << "step " << step;
        break;
      }
      case 2: {
        const std::string data = Pattern(static_cast<size_t>(n) + static_cast<size_t>(step));
        ASSERT_EQ(pair.direct.Write(data.data(), n), pair.blocks.Write(data.data(), n))
            << "step " << step;
        break;
      }
      case 3: {
        const auto to = static_cast<int32_t>(random() % 160000);
        ASSERT_EQ(TrySeek(pair.direct, to), TrySeek(pair.blocks, to)) << "step " << step;
        break;
      }
      default: {
        const auto byte = static_cast<uint8_t>(step);
        ASSERT_EQ(TryPutBack(pair.direct, byte), TryPutBack(pair.blocks, byte)) << "step " << step;
        break;
      }
    }
    ASSERT_EQ(pair.direct.Position(), pair.blocks.Position()) << "step " << step;
    ASSERT_EQ(pair.direct.State(), pair.blocks.State()) << "step " << step;
  }
  EXPECT_EQ(TrySeek(pair.direct, 0), TrySeek(pair.blocks, 0));
  EXPECT_EQ(pair.innerDirect.View(), pair.innerBlocks.View());
  EXPECT_LE(pair.innerDirect.reads + pair.innerDirect.writes,
            pair.innerBlocks.reads + pair.innerBlocks.writes);
}

INSTANTIATE_TEST_SUITE_P(BufferBypass, BufferBypassRandom,
                         testing::Values(TRandomCase{INT32_MAX, INT64_MAX},
                                         TRandomCase{5000, INT64_MAX},   // short reads
                                         TRandomCase{INT32_MAX, 70000},  // a disk that fills
                                         TRandomCase{3000, 123457}));

}  // namespace
