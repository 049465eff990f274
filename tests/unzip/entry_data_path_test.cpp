// The data path between archive and output file: chunking, the size check, the premature end,
// the CRC-32, progress events and where decryption happens.

#include "unzip/entry_data_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/user_interface.h"
#include "tests/encrypt_forward.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"
#include "unzip/zip_header_info.h"

namespace {

using testing_support::EncryptForward;

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

uint32_t ReferenceCrc(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Counts the platform's message processing, which the path does once per chunk.
class CountingInterface : public TUserInterface {
 public:
  void ProcessMessages() override { ++calls; }
  int calls = 0;
};

// An output file that refuses everything past a limit, like a full disk.
class LimitedStream : public TMemoryStream {
 public:
  explicit LimitedStream(int64_t limit) : limit_(limit) {}
  int32_t Write(const void* buffer, int32_t count) override {
    const int64_t room = std::max<int64_t>(0, limit_ - Position());
    return TMemoryStream::Write(buffer, static_cast<int32_t>(std::min<int64_t>(count, room)));
  }

 private:
  int64_t limit_;
};

class EntryDataPathTest : public testing::Test {
 protected:
  void SetUp() override { SetUserInterface(&ui_); }
  void TearDown() override { SetUserInterface(nullptr); }

  // An entry whose archive holds archiveBytes; the header claims the given sizes.
  void Begin(const std::string& archiveBytes, int32_t compressedSize, int32_t uncompressedSize,
             uint16_t method = 0, uint16_t flags = 0) {
    archive_.Clear();
    archive_.Write(archiveBytes.data(), static_cast<int32_t>(archiveBytes.size()));
    archive_.SetPosition(0);
    entry_.CompressedSize = compressedSize;
    entry_.UncompressedSize = uncompressedSize;
    entry_.CompressionMethod = method;
    entry_.GeneralPurposeFlags = flags;
    path_.Archive = &archive_;
    path_.Output = output_;
    path_.BeginEntry(entry_);
  }
  std::string Written() const { return std::string(output_->View()); }
  // Everything the input stage delivers, byte by byte, as a decoder takes it.
  std::string Delivered() {
    std::string bytes;
    uint16_t cell = 0;
    while (path_.ReadInputByte(cell) == 8) bytes.push_back(static_cast<char>(cell));
    return bytes;
  }

  CountingInterface ui_;
  TUnZip owner_;
  TZipCipher cipher_;
  TWinZipAes aes_;
  TEntryDataPath path_{owner_, cipher_, aes_};
  TMemoryStream archive_;
  TMemoryStream plainOutput_;
  TMemoryStream* output_ = &plainOutput_;
  TZipHeaderInfo entry_;
};

struct ChunkCase {
  int32_t size;
  std::vector<int32_t> filePercents;  // one per flush
  std::vector<int64_t> sizesAtFlush;  // output size seen by each event
};

class StoredChunking : public EntryDataPathTest, public testing::WithParamInterface<ChunkCase> {};

TEST_P(StoredChunking, CopiesInChunksOf32768WithOneProgressEventEach) {
  const ChunkCase& c = GetParam();
  const std::string data = Pattern(c.size);
  std::vector<int32_t> percents;
  std::vector<int64_t> sizes;
  owner_.OnFilePercentDone = [&](TUnZip&, int32_t percent) {
    percents.push_back(percent);
    sizes.push_back(output_->Size());
  };
  Begin(data, c.size, c.size);
  path_.CopyStored();
  EXPECT_EQ(c.filePercents, percents);
  EXPECT_EQ(c.sizesAtFlush, sizes);
  EXPECT_EQ(data, Written());
  EXPECT_EQ(ReferenceCrc(data), ~path_.Crc);
  EXPECT_EQ(c.size, path_.BytesWritten);
  EXPECT_EQ(static_cast<int>(c.filePercents.size()), ui_.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StoredChunking,
    testing::Values(ChunkCase{2 * 32768 + 4464, {47, 94, 100}, {32768, 65536, 70000}},
                    ChunkCase{32768, {100}, {32768}}, ChunkCase{32769, {100, 100}, {32768, 32769}},
                    ChunkCase{1, {100}, {1}}, ChunkCase{0, {}, {}}));

TEST_F(EntryDataPathTest, InputIsRefilledInChunksAndRunsDryWithZeroes) {
  const std::string data = Pattern(70000);
  Begin(data, 70000, 70000, 8);
  std::string delivered;
  uint16_t cell = 0;
  while (path_.ReadInputByte(cell) == 8) delivered.push_back(static_cast<char>(cell));
  EXPECT_EQ(data, delivered);
  EXPECT_EQ(3, ui_.calls);  // 32768 + 32768 + 4464
  // Exhausted: the cell keeps its last value and the counter keeps falling.
  EXPECT_EQ(-1, path_.BytesToDeliver);
  EXPECT_EQ(0, path_.ReadInputByte(cell));
  EXPECT_EQ(static_cast<uint8_t>(data.back()), cell);
  EXPECT_EQ(-2, path_.BytesToDeliver);
}

TEST_F(EntryDataPathTest, ProcessesNoMessagesWhenSwitchedOff) {
  owner_.DoProcessMessages = false;
  Begin(Pattern(40000), 40000, 40000);
  path_.CopyStored();
  EXPECT_EQ(0, ui_.calls);
}

TEST_F(EntryDataPathTest, TotalPercentCountsOnlyWhileItsHandlerIsSet) {
  const std::string data = Pattern(70000);
  Begin(data, 70000, 70000);
  path_.TotalBytes = 140000;
  std::vector<int32_t> totals;
  int flushes = 0;
  owner_.OnFilePercentDone = [&](TUnZip& sender, int32_t) {
    // Unset from the second flush on: that flush's bytes must not count.
    if (++flushes == 2) sender.OnTotalPercentDone = nullptr;
  };
  owner_.OnTotalPercentDone = [&](TUnZip&, int32_t percent) { totals.push_back(percent); };
  path_.CopyStored();
  EXPECT_EQ(std::vector<int32_t>{23}, totals);  // 32768 of 140000
  EXPECT_EQ(32768, path_.TotalBytesDone);
}

TEST_F(EntryDataPathTest, TotalPercentIsZeroWhenNothingWasAnnounced) {
  Begin(Pattern(40000), 40000, 40000);
  path_.TotalBytes = 0;
  std::vector<int32_t> totals;
  owner_.OnTotalPercentDone = [&](TUnZip&, int32_t percent) { totals.push_back(percent); };
  path_.CopyStored();
  EXPECT_EQ((std::vector<int32_t>{0, 0}), totals);
}

struct OversizeCase {
  int32_t dataSize;
  int32_t claimedSize;
  int64_t written;  // what reaches the file before the refused chunk
};

class Oversize : public EntryDataPathTest, public testing::WithParamInterface<OversizeCase> {};

TEST_P(Oversize, StopsBeforeTheChunkThatPassesTheSize) {
  const OversizeCase& c = GetParam();
  const std::string data = Pattern(c.dataSize);
  Begin(data, c.dataSize, c.claimedSize);
  int events = 0;
  owner_.OnFilePercentDone = [&](TUnZip&, int32_t) { ++events; };
  EXPECT_THROW(path_.CopyStored(), EBiggerThanUncompressed);
  EXPECT_EQ(data.substr(0, c.written), Written());
  EXPECT_EQ(c.written, path_.BytesWritten);
  EXPECT_EQ(c.written / 32768, events);
  // The CRC covers what was written, nothing of the refused chunk.
  EXPECT_EQ(ReferenceCrc(data.substr(0, c.written)), ~path_.Crc);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Oversize,
                         testing::Values(OversizeCase{100, 99, 0},
                                         OversizeCase{70000, 65537, 65536},
                                         OversizeCase{70000, 40000, 32768}, OversizeCase{1, 0, 0}));

TEST_F(EntryDataPathTest, OversizeMessageIsFixed) {
  Begin("abc", 3, 2);
  try {
    path_.CopyStored();
    FAIL();
  } catch (const EBiggerThanUncompressed& e) {
    EXPECT_STREQ("File is larger than uncompressed size!", e.what());
  }
}

struct PrematureCase {
  const char* name;
  int32_t present;  // bytes in the archive
  int32_t claimed;  // compressed size in the header
  bool stored;      // read by CopyStored, else through ReadInputByte
};

class PrematureEnd : public EntryDataPathTest, public testing::WithParamInterface<PrematureCase> {};

TEST_P(PrematureEnd, ShortArchiveEndsWithTheFatalError) {
  const PrematureCase& c = GetParam();
  Begin(Pattern(c.present), c.claimed, c.claimed, c.stored ? 0 : 8);
  try {
    if (c.stored) {
      path_.CopyStored();
    } else {
      uint16_t cell = 0;
      while (path_.ReadInputByte(cell) == 8) {
      }
    }
    FAIL() << "no failure";
  } catch (const EFatalUnzipError& e) {
    EXPECT_STREQ("Premature end of file reached", e.what());
  }
  // The complete chunks before the gap went through.
  if (c.stored) {
    EXPECT_EQ(c.present / 32768 * 32768, static_cast<int64_t>(Written().size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrematureEnd,
                         testing::Values(PrematureCase{"StoredEmptyArchive", 0, 10, true},
                                         PrematureCase{"StoredSecondChunk", 40000, 70000, true},
                                         PrematureCase{"InputFirstChunk", 5, 6, false},
                                         PrematureCase{"InputThirdChunk", 65537, 70000, false}),
                         [](const testing::TestParamInfo<PrematureCase>& info) {
                           return info.param.name;
                         });

TEST_F(EntryDataPathTest, ShortWriteEndsWithCantWrite) {
  LimitedStream full(1000);
  output_ = &full;
  Begin(Pattern(5000), 5000, 5000);
  try {
    path_.CopyStored();
    FAIL();
  } catch (const ECantWriteUCF& e) {
    EXPECT_STREQ("Cant write uncompressed file", e.what());
  }
}

TEST_F(EntryDataPathTest, ZeroCompressedSizeDeliversNothing) {
  Begin("", 0, 0, 8);
  uint16_t cell = 77;
  EXPECT_EQ(0, path_.ReadInputByte(cell));
  EXPECT_EQ(77, cell);
  path_.CopyStored();
  EXPECT_EQ("", Written());
  EXPECT_EQ(0xFFFFFFFFu, path_.Crc);
}

// Encrypted entries: compressed methods decrypt in the input stage (OnDecrypt when set),
// stored ones in the output stage with the built-in cipher only.
TEST_F(EntryDataPathTest, OnDecryptReplacesTheCipherForCompressedInput) {
  const std::string data = Pattern(40000);
  std::string scrambled = data;
  for (char& c : scrambled) c = static_cast<char>(c ^ 0x5A);
  owner_.Password = "pw";
  std::vector<int32_t> lengths;
  const std::thread::id caller = std::this_thread::get_id();
  owner_.OnDecrypt = [&](TUnZip&, uint8_t* buffer, int32_t length, const std::string& password) {
    EXPECT_EQ("pw", password);
    EXPECT_EQ(caller, std::this_thread::get_id());
    lengths.push_back(length);
    for (int32_t i = 0; i < length; ++i) buffer[i] ^= 0x5A;
  };
  Begin(scrambled, 40000, 40000, 8, 0x0001);
  std::string delivered;
  uint16_t cell = 0;
  while (path_.ReadInputByte(cell) == 8) delivered.push_back(static_cast<char>(cell));
  EXPECT_EQ(data, delivered);
  EXPECT_EQ((std::vector<int32_t>{32768, 7232}), lengths);
}

// The chunk after the one being decoded is decrypted beside the decoder: every chunk must
// still arrive whole, in order, once, with one message-processing call per chunk.
TEST_F(EntryDataPathTest, CompressedInputDecryptsAcrossEveryChunkBoundary) {
  for (const int32_t size : {1, 32767, 32768, 32769, 65536, 100000, 200001}) {
    const std::string plain = Pattern(static_cast<size_t>(size));
    cipher_.InitKeys("pw");
    ui_.calls = 0;
    Begin(EncryptForward(plain, "pw"), size, size, 8, 0x0001);
    EXPECT_EQ(plain, Delivered()) << size;
    EXPECT_EQ((size + 32767) / 32768, ui_.calls) << size;
  }
}

// The chunk read ahead must not move a short archive's failure: the chunks before the gap
// are delivered and the third refill, as ever, ends the entry.
TEST_F(EntryDataPathTest, EncryptedShortArchiveFailsAtTheSameChunk) {
  const std::string plain = Pattern(70000);
  cipher_.InitKeys("pw");
  Begin(EncryptForward(plain, "pw").substr(0, 65537), 70000, 70000, 8, 0x0001);
  std::string bytes;
  try {
    uint16_t cell = 0;
    while (path_.ReadInputByte(cell) == 8) bytes.push_back(static_cast<char>(cell));
    FAIL() << "no failure";
  } catch (const EFatalUnzipError&) {
  }
  EXPECT_EQ(plain.substr(0, 65536), bytes);
  EXPECT_EQ(3, ui_.calls);
}

// A decoder may stop long before its data ends (a bad code, an early end-of-block) and
// leave a chunk decrypting; the next entry, checked with other keys, must not feel it.
TEST_F(EntryDataPathTest, EntryLeftEarlyDoesNotDisturbTheNext) {
  const std::string first = Pattern(100000);
  cipher_.InitKeys("one");
  Begin(EncryptForward(first, "one"), 100000, 100000, 8, 0x0001);
  uint16_t cell = 0;
  ASSERT_EQ(8, path_.ReadInputByte(cell));
  EXPECT_EQ(static_cast<uint8_t>(first[0]), cell);

  std::string second = Pattern(50000);
  std::reverse(second.begin(), second.end());
  cipher_.InitKeys("two");
  Begin(EncryptForward(second, "two"), 50000, 50000, 8, 0x0001);
  EXPECT_EQ(second, Delivered());
}

TEST_F(EntryDataPathTest, StoredEntriesNeverGoThroughOnDecrypt) {
  bool called = false;
  owner_.OnDecrypt = [&](TUnZip&, uint8_t*, int32_t, const std::string&) { called = true; };
  // The stored bytes are the cipher's output for this plaintext under the keys set below.
  const std::string plain = Pattern(3000);
  cipher_.InitKeys("pw");
  Begin(EncryptForward(plain, "pw"), 3000, 3000, 0, 0x0001);
  path_.CopyStored();
  EXPECT_FALSE(called);
  EXPECT_EQ(plain, Written());
  EXPECT_EQ(ReferenceCrc(plain), ~path_.Crc);
}

}  // namespace
