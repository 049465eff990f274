/*
 * Checks the stream layer through a memory stream, a file stream and a bare 32-bit stream. It
 * covers exact transfers that throw when short, seeking and resizing a memory stream, and the
 * inherited 64-bit seek that range-checks before reaching a 32-bit Seek. It also covers copying
 * from a file stream into memory, and saving and loading a memory stream through a file.
 * TThirtyTwoBitStream overrides only Read, Write and Seek, so the base class's own Seek64 and
 * Position are what gets exercised. File tests work inside a TempDir, passing its paths through
 * FromOsPath first.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_paths.h"
#include "platform/handle_stream.h"
#include "platform/memory_stream.h"
#include "platform/platform_errors.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// A stream that only knows the 32-bit Seek, as a minimal descendant would.
class TThirtyTwoBitStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void*, int32_t count) override { return count; }
  // Any origin other than soFromBeginning adds the offset to the current position.
  int32_t Seek(int32_t offset, int origin) override {
    position_ = origin == soFromBeginning ? offset : position_ + offset;
    return position_;
  }

 private:
  int32_t position_ = 0;
};

TEST(Streams, ExactTransfersRaiseWhenShort) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  // From position 1 only two of the three bytes remain, so asking ReadBuffer for four must throw
  // rather than return a short count.
  stream.SetPosition(1);
  char buffer[4];
  try {
    stream.ReadBuffer(buffer, 4);
    FAIL() << "short read accepted";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  stream.SetPosition(0);
  EXPECT_NO_THROW(stream.ReadBuffer(buffer, 3));
  // At the end of the data a zero-byte exact read is still accepted.
  EXPECT_NO_THROW(stream.ReadBuffer(buffer, 0));
}

TEST(Streams, MemoryStreamSeeksGrowsAndFillsGapsWithZeros) {
  TMemoryStream stream;
  // Seeking past the end is accepted; the following write fills the four-byte gap with zeros, so
  // the size becomes 4 + 2 = 6.
  EXPECT_EQ(stream.Seek64(4, soFromBeginning), 4);
  stream.WriteBuffer("xy", 2);
  EXPECT_EQ(stream.Size(), 6);
  EXPECT_EQ(stream.View(), std::string("\0\0\0\0xy", 6));
  // From the end of 6, an offset of -2 lands at 4; one more from the current position gives 5.
  EXPECT_EQ(stream.Seek(-2, soFromEnd), 4);
  EXPECT_EQ(stream.Seek(1, soFromCurrent), 5);
  EXPECT_EQ(stream.Seek(-1, soFromBeginning), -1);
  EXPECT_EQ(stream.Position(), 5) << "a refused seek does not move";
  // Shrinking below the position pulls the position back to the new size, here from 5 to 2.
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);
}

TEST(Streams, DefaultSixtyFourBitSeekChecksTheRange) {
  TThirtyTwoBitStream stream;
  EXPECT_EQ(stream.Seek64(100, soFromBeginning), 100);
  EXPECT_EQ(stream.Position(), 100);
  try {
    // 2^31 is one past the largest int32_t, so Seek64 must throw ERangeError rather than pass it
    // to the 32-bit Seek.
    stream.Seek64(int64_t{1} << 31, soFromBeginning);
    FAIL() << "accepted";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "Range check error");
  }
}

TEST(Streams, FileStreamCreatesReadsAndCopies) {
  TempDir dir;
  const std::string name = FromOsPath(dir / "f.bin");
  {
    TFileStream out(name, fmCreate);
    out.WriteBuffer("0123456789", 10);
    EXPECT_EQ(out.Size(), 10);
    EXPECT_EQ(out.Position(), 10);
  }
  TFileStream in(name, fmOpenRead | fmShareDenyNone);
  EXPECT_GE(in.Handle(), 0);
  in.SetPosition(4);
  TMemoryStream copy;
  // Three bytes are copied from position 4, leaving the source at 7.
  EXPECT_EQ(copy.CopyFrom(in, 3), 3);
  EXPECT_EQ(copy.View(), "456");
  // A count of 0 copies the whole source from its start, appending all ten bytes; the source then
  // sits at its end, so the next one-byte copy throws.
  EXPECT_EQ(copy.CopyFrom(in, 0), 10) << "0 copies the whole source";
  EXPECT_EQ(copy.View(), "4560123456789");
  EXPECT_THROW(copy.CopyFrom(in, 1), EReadError);
}

TEST(Streams, MemoryStreamFileRoundTrip) {
  TempDir dir;
  const std::string name = FromOsPath(dir / "m.bin");
  TMemoryStream stream;
  stream.WriteBuffer("payload", 7);
  stream.SaveToFile(name);
  EXPECT_EQ(ReadFile(dir / "m.bin"), "payload");
  TMemoryStream loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.View(), "payload");
  // LoadFromFile leaves the position at 0, ready for reading.
  EXPECT_EQ(loaded.Position(), 0);
  EXPECT_THROW(loaded.LoadFromFile(name + ".missing"), EFOpenError);
}

}  // namespace
