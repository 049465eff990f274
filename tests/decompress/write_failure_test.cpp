// A destination that refuses the output (a full disk) is no damage in the entry's data: inflate
// lets the failure through instead of stopping the entry as bad data, so the extraction ends
// with "Cant write uncompressed file" rather than a CRC failure or a wrong password.

#include <gtest/gtest.h>

#include <string>

#include "tests/decompress/memory_entry.h"
#include "unzip/decompress/inflate.h"
#include "unzip/unzip_errors.h"

namespace {

using testing_support::TMemoryEntry;

// Accepts a number of output flushes, then refuses every further one.
class TFillingEntry : public TMemoryEntry {
 public:
  TFillingEntry(std::string compressed, int flushesAccepted)
      : TMemoryEntry(std::move(compressed)), accepted_(flushesAccepted) {}
  void FlushOutput() override {
    if (OutputCount > 0 && accepted_-- <= 0) throw ECantWriteUCF();
    TMemoryEntry::FlushOutput();
  }

 private:
  int accepted_;
};

// Stored deflate blocks of 65535 bytes each, the last one final.
std::string StoredBlocks(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += static_cast<char>(i + 1 == count ? 1 : 0);
    out += std::string("\xFF\xFF\x00\x00", 4);
    out += std::string(65535, static_cast<char>('a' + i));
  }
  return out;
}

TEST(InflateWriteFailure, RefusedWriteInsideABlockReachesTheCaller) {
  // The window passes 32768 bytes on at a time, from inside the first block.
  for (int accepted : {0, 1, 3}) {
    TFillingEntry entry(StoredBlocks(3), accepted);
    EXPECT_THROW(InflateEntry(entry), ECantWriteUCF) << accepted;
    EXPECT_EQ(entry.output.size(), static_cast<size_t>(accepted) * 32768) << accepted;
  }
}

TEST(InflateWriteFailure, RefusedFinalFlushReachesTheCaller) {
  TFillingEntry entry(StoredBlocks(1), 1);  // 65535 bytes: two window hand-overs, then the rest
  EXPECT_THROW(InflateEntry(entry), ECantWriteUCF);
  EXPECT_EQ(entry.output.size(), 32768u);
}

}  // namespace
