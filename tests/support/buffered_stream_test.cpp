/*
 * Tests TS_BufferStream and TLFNFileStream by watching their inner stream: how many bytes it is
 * asked for, where its own position ends, how many seeks reach it and what bytes it holds after
 * the buffered stream is gone. TRecordingStream wraps a memory stream to count reads and seeks and
 * to refuse writes past a limit, and ReadFixture preloads it with a known pattern. Parameterised
 * cases pin the 8192-byte block rounding of reads and writes, the seek origins and the sync flag.
 * A randomised test replays reads, writes and seeks against a string model for several buffer
 * capacities.
 */
#include "support/buffered_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "platform/memory_stream.h"
#include "platform/platform_errors.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int32_t kBuffer = 8192;

// The i / 251 term shifts the sequence every 251 bytes, so the pattern does not repeat with period
// 256, and a block read from the wrong offset shows as a mismatch.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// A memory stream that counts what passes through it and can refuse writes past a limit,
// as a full disk would.
class TRecordingStream : public TMemoryStream {
 public:
  int32_t Read(void* buffer, int32_t count) override {
    const int32_t n = TMemoryStream::Read(buffer, count);
    bytesRead += n;
    return n;
  }
  int32_t Write(const void* buffer, int32_t count) override {
    // room goes negative once the position is past writeLimit, and the clamp then passes 0 bytes
    // on. With writeLimit 10000 at position 8192, only 1808 bytes of an 8192-byte block get
    // through.
    const int64_t room = writeLimit - Position();
    const auto n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, room)));
    return TMemoryStream::Write(buffer, n);
  }
  // Counting seeks lets the tests prove that position queries are answered without reaching the
  // inner stream.
  int64_t Seek64(int64_t offset, int origin) override {
    ++seeks;
    return TMemoryStream::Seek64(offset, origin);
  }
  int64_t bytesRead = 0;
  int64_t seeks = 0;
  int64_t writeLimit = INT64_MAX;
};

// A buffered stream over a recording stream that holds `size` bytes of a known pattern.
struct ReadFixture {
  explicit ReadFixture(size_t size) : content(Pattern(size)) {
    // The position is rewound after preloading; otherwise the first buffered read would start at
    // the end and get nothing.
    inner.WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
    inner.SetPosition(0);
  }
  std::string content;
  TRecordingStream inner;
};

// Trims to the count Read returned, so a short read near the end gives a shorter string.
std::string ReadN(TStream& stream, int32_t count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), count)));
  return bytes;
}

TEST(BufferStream, FirstSmallReadFillsOneBlockAndLeavesFileAtItsEnd) {
  TempDir dir;
  const std::string content = Pattern(20000);
  WriteFile(dir.Path() / "f.bin", content);
  TLFNFileStream stream(dir / "f.bin", fmOpenRead | fmShareDenyWrite, false, kBuffer);
  EXPECT_EQ(ReadN(stream, 10), content.substr(0, 10));
  EXPECT_EQ(stream.Position(), 10);
  // The handle's own offset shows that one whole block of 8192 bytes was taken ahead, not just the
  // 10 bytes asked for.
  EXPECT_EQ(FileSeek(stream.Handle(), 0, soFromCurrent), 8192);
  EXPECT_EQ(stream.State(), TBufferState::Reading);
}

// expectedInnerBytes counts whole blocks filled. With reads of 8190 then 10, the second read needs
// bytes 8190 to 8199, so it fills a second block and the total is 16384.
struct ReadCase {
  const char* name;
  std::vector<int32_t> reads;  // successive Read sizes
  int64_t expectedInnerBytes;  // bytes taken from the wrapped stream in all
  int64_t expectedPosition;
};

class BufferStreamReads : public testing::TestWithParam<ReadCase> {};

TEST_P(BufferStreamReads, HandOutTheRightBytesFromWholeBlocks) {
  const ReadCase& c = GetParam();
  ReadFixture f(20000);
  TS_BufferStream stream(&f.inner, kBuffer);
  std::string got;
  for (int32_t n : c.reads) got += ReadN(stream, n);
  EXPECT_EQ(got, f.content.substr(0, got.size()));
  EXPECT_EQ(static_cast<int64_t>(got.size()), c.expectedPosition);
  EXPECT_EQ(f.inner.bytesRead, c.expectedInnerBytes);
  EXPECT_EQ(stream.Position(), c.expectedPosition);
}

// Reads of 8191, 1, 1, 1 stay in block 0 until the third one, which fills block 1, giving 16384.
// In PastTheEnd, 19990 + 100 stops at the 20000 bytes the stream holds.
INSTANTIATE_TEST_SUITE_P(
    BufferStream, BufferStreamReads,
    testing::Values(ReadCase{"TenBytes", {10}, 8192, 10},
                    ReadCase{"SpanningABlockBoundary", {8190, 10}, 16384, 8200},
                    ReadCase{"ExactlyOneBlock", {8192}, 8192, 8192},
                    ReadCase{"LargerThanTheBuffer", {20000}, 20000, 20000},
                    ReadCase{"PastTheEnd", {19990, 100}, 20000, 20000},
                    ReadCase{"ByteByByteOverABoundary", {8191, 1, 1, 1}, 16384, 8194}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(BufferStream, ReadAtEndReturnsZeroAndGoesIdle) {
  ReadFixture f(100);
  TS_BufferStream stream(&f.inner, kBuffer);
  EXPECT_EQ(ReadN(stream, 100).size(), 100u);
  char byte;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  // A read that gets nothing leaves no buffered block behind, so the state returns to Idle.
  EXPECT_EQ(stream.State(), TBufferState::Idle);
  EXPECT_EQ(stream.Position(), 100);
}

struct SeekCase {
  int32_t offset;
  int origin;
  int32_t expected;
};

class BufferStreamSeeks : public testing::TestWithParam<SeekCase> {};

// After reading 10 bytes of 20000: where each seek lands, and that the next read agrees.
TEST_P(BufferStreamSeeks, LandWhereTheOriginSays) {
  const SeekCase& c = GetParam();
  ReadFixture f(20000);
  TS_BufferStream stream(&f.inner, kBuffer);
  ReadN(stream, 10);
  // soFromEnd takes both 4 and -4 as four bytes back: 20000 - 4 = 19996. Seeking 9000 from current
  // after 10 bytes lands at 9010, in the second block.
  EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected);
  EXPECT_EQ(stream.Position(), c.expected);
  EXPECT_EQ(ReadN(stream, 4), f.content.substr(static_cast<size_t>(c.expected), 4));
}

// For {0, soFromEnd}, the follow-up read at 20000 returns nothing, matching substr at the end.
INSTANTIATE_TEST_SUITE_P(
    BufferStream, BufferStreamSeeks,
    testing::Values(SeekCase{0, soFromCurrent, 10}, SeekCase{-4, soFromEnd, 19996},
                    SeekCase{4, soFromEnd, 19996}, SeekCase{0, soFromEnd, 20000},
                    SeekCase{5, soFromBeginning, 5}, SeekCase{-5, soFromCurrent, 5},
                    SeekCase{9000, soFromCurrent, 9010}, SeekCase{100, soFromBeginning, 100}));

TEST(BufferStream, AskingForThePositionKeepsTheBuffer) {
  ReadFixture f(20000);
  TS_BufferStream stream(&f.inner, kBuffer);
  ReadN(stream, 10);
  const int64_t seeksBefore = f.inner.seeks;
  // Both Seek(0, soFromCurrent) and a seek to the absolute position already held are answered from
  // the buffer.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(stream.Seek(0, soFromCurrent), 10);
    EXPECT_EQ(stream.Position(), 10);
  }
  EXPECT_EQ(stream.Seek(10, soFromBeginning), 10);
  EXPECT_EQ(f.inner.seeks, seeksBefore) << "position queries must not reach the inner stream";
  EXPECT_EQ(stream.State(), TBufferState::Reading);
  ReadN(stream, 100);
  // The later 100-byte read ends at byte 110, still inside the first block, so no second fill
  // happens.
  EXPECT_EQ(f.inner.bytesRead, 8192) << "the position query must not re-read";
}

TEST(BufferStream, SeekWithinTheBufferStillDropsIt) {
  ReadFixture f(20000);
  TS_BufferStream stream(&f.inner, kBuffer);
  ReadN(stream, 10);
  stream.Seek(5, soFromBeginning);
  EXPECT_EQ(stream.State(), TBufferState::Idle);
  EXPECT_EQ(ReadN(stream, 5), f.content.substr(5, 5));
  // Even a target inside the buffered block drops the block, so reading at 5 fills a fresh 8192
  // bytes, for 16384 in all.
  EXPECT_EQ(f.inner.bytesRead, 8192 + 8192);
}

TEST(BufferStream, UnknownOriginIsRefused) {
  ReadFixture f(100);
  TS_BufferStream stream(&f.inner, kBuffer);
  try {
    stream.Seek(0, 3);
    FAIL() << "origin 3 was accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid seek origin (3)");
  }
}

// onDiskBeforeClose counts only whole blocks already flushed. 20000 bytes leave 2 × 8192 = 16384
// on disk, and 8192 fill the buffer exactly, so one block goes out.
struct WriteCase {
  int32_t bytes;
  int64_t onDiskBeforeClose;
};

class BufferStreamWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(BufferStreamWrites, GoOutInWholeBlocksAndTheRestOnClose) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string content = Pattern(static_cast<size_t>(c.bytes));
  {
    TLFNFileStream stream(dir / "out.bin", fmCreate, false, kBuffer);
    EXPECT_EQ(stream.Write(content.data(), c.bytes), c.bytes);
    EXPECT_EQ(stream.Position(), c.bytes);
    EXPECT_EQ(FileSeek(stream.Handle(), 0, soFromEnd), c.onDiskBeforeClose);
    // Size must count bytes still in the buffer, or it would report 16384 for the 20000 case.
    EXPECT_EQ(stream.Size(), c.bytes) << "the size counts pending bytes";
    EXPECT_EQ(stream.Position(), c.bytes);
  }
  EXPECT_EQ(ReadFile(dir.Path() / "out.bin"), content);
}

INSTANTIATE_TEST_SUITE_P(BufferStream, BufferStreamWrites,
                         testing::Values(WriteCase{100, 0}, WriteCase{8191, 0},
                                         WriteCase{8192, 8192}, WriteCase{20000, 16384},
                                         WriteCase{0, 0}));

TEST(BufferStream, TwentyThousandBytesLeave3616Pending) {
  TRecordingStream inner;
  const std::string content = Pattern(20000);
  {
    TS_BufferStream stream(&inner, kBuffer);
    stream.WriteBuffer(content.data(), 20000);
    EXPECT_EQ(inner.Size(), 16384);
    // The stream's position runs ahead of the inner stream's by the pending tail: 20000 - 16384 =
    // 3616.
    EXPECT_EQ(stream.Position() - inner.Position(), 3616);
  }
  EXPECT_EQ(inner.View(), content);
}

TEST(BufferStream, SeekAfterWritingFlushesFirst) {
  TRecordingStream inner;
  TS_BufferStream stream(&inner, kBuffer);
  stream.WriteBuffer("abcdef", 6);
  // The seek writes the pending "abcdef" out first; the later "XY" then overwrites "cd" only after
  // Commit.
  EXPECT_EQ(stream.Seek(2, soFromBeginning), 2);
  EXPECT_EQ(inner.View(), "abcdef");
  stream.WriteBuffer("XY", 2);
  stream.Commit();
  EXPECT_EQ(inner.View(), "abXYef");
}

TEST(BufferStream, WriteAfterReadingLandsAtTheLogicalPosition) {
  ReadFixture f(20000);
  {
    TS_BufferStream stream(&f.inner, kBuffer);
    ReadN(stream, 10);
    // The inner stream sits at 8192 after the read-ahead, so the write must be placed at logical
    // offset 10. Reading on must still see the original bytes 12 to 14.
    stream.WriteBuffer("!!", 2);
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(ReadN(stream, 3), f.content.substr(12, 3)) << "reading on after the write";
  }
  std::string expected = f.content;
  expected.replace(10, 2, "!!");
  EXPECT_EQ(f.inner.View(), expected);
}

TEST(BufferStream, EmptyWriteAfterReadingKeepsThePosition) {
  ReadFixture f(20000);
  TS_BufferStream stream(&f.inner, kBuffer);
  ReadN(stream, 10);
  // Even an empty write switches the stream to writing, yet it must not move the position or lose
  // the bytes after it.
  EXPECT_EQ(stream.Write("", 0), 0);
  EXPECT_TRUE(stream.HasWritten);
  EXPECT_EQ(stream.Position(), 10);
  EXPECT_EQ(ReadN(stream, 2), f.content.substr(10, 2));
}

TEST(BufferStream, PutBackGivesTheByteToTheNextRead) {
  ReadFixture f(100);
  TS_BufferStream stream(&f.inner, kBuffer);
  ReadN(stream, 3);
  stream.PutBack('Z');
  // PutBack steps the position back from 3 to 2, and the byte put back takes the place of
  // content[2] for the next read.
  EXPECT_EQ(stream.Position(), 2);
  EXPECT_EQ(ReadN(stream, 2), std::string("Z") + f.content[3]);
}

// Situations in which no byte has been read from the buffer that could be given back.
TEST(BufferStream, PutBackWithoutAReadByteOverflows) {
  struct Case {
    const char* name;
    void (*prepare)(TS_BufferStream&);
  };
  // In each case no byte read from a buffered block remains to give back: none was read yet, the
  // seek dropped the block, reading 200 of 100 bytes left the stream idle, or the buffer is
  // holding writes.
  const Case cases[] = {
      {"new stream", [](TS_BufferStream&) {}},
      {"after a seek",
       [](TS_BufferStream& s) {
         ReadN(s, 3);
         s.Seek(50, soFromBeginning);
       }},
      {"at the end", [](TS_BufferStream& s) { ReadN(s, 200); }},
      {"after a write", [](TS_BufferStream& s) { s.WriteBuffer("abc", 3); }},
  };
  for (const Case& c : cases) {
    ReadFixture f(100);
    TS_BufferStream stream(&f.inner, kBuffer);
    c.prepare(stream);
    try {
      stream.PutBack('x');
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EStreamError& e) {
      EXPECT_STREQ(e.what(), "Putback overflow") << c.name;
    }
  }
}

TEST(BufferStream, RefusedBlockIsReportedNotCountedAsWritten) {
  TRecordingStream inner;
  inner.writeLimit = 10000;
  TS_BufferStream stream(&inner, kBuffer);
  const std::string content = Pattern(20000);
  // The inner stream takes 8192 bytes plus 1808 before refusing, and Write reports those 10000
  // rather than the 20000 asked.
  EXPECT_EQ(stream.Write(content.data(), 20000), 10000);
  // WriteBuffer must place every byte, so a refusal is raised as EWriteError instead of being
  // returned as a short count.
  EXPECT_THROW(stream.WriteBuffer(content.data(), 8192), EWriteError);
}

TEST(BufferStream, FailedFlushMakesSeekAndCommitRaise) {
  TRecordingStream inner;
  inner.writeLimit = 3;
  {
    TS_BufferStream stream(&inner, kBuffer);
    // With writeLimit 3, the six pending bytes cannot all be flushed, so the seek reports the
    // failure instead of moving.
    stream.WriteBuffer("abcdef", 6);
    try {
      stream.Seek(0, soFromBeginning);
      FAIL() << "seek went on";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Seek error");
    }
  }
  {
    // Empties what the first stream left, so the second case starts from an empty inner stream
    // with the same limit of 3.
    inner.SetSize(0);
    TS_BufferStream stream(&inner, kBuffer);
    stream.WriteBuffer("abcdef", 6);
    EXPECT_THROW(stream.Commit(), EWriteError);
  }
}

TEST(BufferStream, FillAndFlushEventsFire) {
  ReadFixture f(20000);
  int fills = 0;
  int flushes = 0;
  TS_BufferStream stream(&f.inner, kBuffer);
  stream.OnBufferFilled = [&](TS_BufferStream&) { ++fills; };
  stream.OnBufferFlushed = [&](TS_BufferStream&) { ++flushes; };
  ReadN(stream, 9000);
  // 9000 bytes span blocks 0 and 1, so there are two fills; the one written byte later makes a
  // single flush on Commit.
  EXPECT_EQ(fills, 2);
  stream.WriteBuffer("x", 1);
  stream.Commit();
  EXPECT_EQ(flushes, 1);
}

struct SyncCase {
  uint16_t mode;
  bool syncFlag;
  bool expected;
};

class BufferStreamSync : public testing::TestWithParam<SyncCase> {};

// SyncOnClose is true only when the mode can write and the flag is set; read-only modes ignore a
// true flag.
TEST_P(BufferStreamSync, OnlyWritableStreamsSync) {
  const SyncCase& c = GetParam();
  TempDir dir;
  WriteFile(dir.Path() / "f.bin", "data");
  TLFNFileStream stream(dir / "f.bin", c.mode, c.syncFlag, kBuffer);
  EXPECT_EQ(stream.SyncOnClose, c.expected);
}

INSTANTIATE_TEST_SUITE_P(BufferStream, BufferStreamSync,
                         testing::Values(SyncCase{fmOpenRead | fmShareDenyWrite, true, false},
                                         SyncCase{fmOpenRead, true, false},
                                         SyncCase{fmCreate, true, true},
                                         SyncCase{fmCreate, false, false},
                                         SyncCase{fmOpenWrite, true, true},
                                         SyncCase{fmOpenReadWrite | fmShareExclusive, true, true}));

TEST(BufferStream, OpenFailureReachesTheCaller) {
  TempDir dir;
  try {
    TLFNFileStream stream(dir / "missing.zip", fmOpenRead | fmShareDenyWrite, false, kBuffer);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    // Failure to open surfaces from the constructor as EFOpenError.
    EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
  }
}

// Archives past 4 GiB are read through the 64-bit seek; only the 32-bit one cannot tell such a
// position.
TEST(BufferStream, PositionBeyondThirtyTwoBitsOnlyThroughSeek64) {
  ReadFixture f(10);
  TS_BufferStream stream(&f.inner, kBuffer);
  // 2^32 + 5 lies far past the 10 stored bytes; Seek64 still tracks it, while the 32-bit Seek
  // raises ERangeError because the position does not fit.
  const int64_t far = (int64_t{1} << 32) + 5;
  EXPECT_EQ(stream.Seek64(far, soFromBeginning), far);
  EXPECT_EQ(stream.Seek64(-2, soFromCurrent), far - 2);
  EXPECT_THROW(stream.Seek(0, soFromCurrent), ERangeError);
}

// Random reads, writes and seeks through buffers of several sizes must leave the same bytes
// and positions as the same operations on an unbuffered stream.
TEST(BufferStream, RandomOperationsAgreeWithAPlainStream) {
  // Capacities of 1 and 7 force almost every operation across block edges; 8192 covers the
  // ordinary case.
  for (int32_t capacity : {1, 7, 64, 8192}) {
    std::mt19937 random(static_cast<unsigned>(capacity));
    std::string model = Pattern(3000);
    int64_t position = 0;
    TMemoryStream inner;
    inner.WriteBuffer(model.data(), static_cast<int32_t>(model.size()));
    inner.SetPosition(0);
    {
      TS_BufferStream stream(&inner, capacity);
      for (int step = 0; step < 3000; ++step) {
        const auto size = static_cast<int64_t>(model.size());
        switch (random() % 3) {
          case 0: {
            const auto n = static_cast<int32_t>(random() % 300);
            const std::string got = ReadN(stream, n);
            ASSERT_EQ(got, position < size
                               ? model.substr(static_cast<size_t>(position), static_cast<size_t>(n))
                               : std::string())
                << "capacity " << capacity << " step " << step;
            position += static_cast<int64_t>(got.size());
            break;
          }
          case 1: {
            // substr may drop the first byte, so a 1-byte pattern becomes empty and empty writes
            // are exercised too.
            const std::string bytes = Pattern(random() % 300 + 1).substr(random() % 2);
            ASSERT_EQ(stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())),
                      static_cast<int32_t>(bytes.size()));
            // After a seek past the model's end, a write leaves the gap zero-filled, so the model
            // is padded before the overwrite.
            if (position > size) model.resize(static_cast<size_t>(position), '\0');
            // Existing bytes up to the end are overwritten, and the rest of the write is appended.
            model.replace(static_cast<size_t>(position),
                          std::min(bytes.size(), model.size() - static_cast<size_t>(position)),
                          bytes);
            position += static_cast<int64_t>(bytes.size());
            break;
          }
          default: {
            // Targets stay within 50 bytes past the end, so the stream does not run away.
            const int origin = static_cast<int>(random() % 3);
            const int64_t end = std::max(position, size);
            // Targets range over 0 to end + 50, where end is the larger of position and model
            // size. For example, with size 3000 and position 3000, target 2990 by soFromEnd is
            // offset 10.
            const auto target = static_cast<int64_t>(random() % (end + 51));
            const int64_t offset = origin == soFromBeginning ? target
                                   : origin == soFromCurrent ? target - position
                                                             : end - target;
            // soFromEnd offsets count back from end, so a target past end cannot be expressed that
            // way and the step is skipped.
            if (origin == soFromEnd && target > end) break;
            ASSERT_EQ(stream.Seek(static_cast<int32_t>(offset), origin), target)
                << "capacity " << capacity << " step " << step;
            position = target;
          }
        }
        ASSERT_EQ(stream.Position(), position) << "capacity " << capacity << " step " << step;
      }
    }
    // Leaving the inner scope destroys the stream and writes whatever it still held, so only then
    // must the inner bytes match the model.
    EXPECT_EQ(inner.View(), model) << "capacity " << capacity;
  }
}

}  // namespace
