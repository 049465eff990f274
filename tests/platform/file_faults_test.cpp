// Installed faults reach every file the platform opens: the fault tests of the reader and the
// window program build on a read error, a disk that fills up, and the open/close bookkeeping.

#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/file_paths.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Fails reads with EIO, and lets writes through until a byte budget is spent.
class TFailingDisk : public TFileFaults {
 public:
  void Opened(const std::string& fileName, THandle handle) override { open[handle] = fileName; }
  void Closed(THandle handle) override { open.erase(handle); }
  int BeforeRead(THandle, int32_t&) override { return failReads ? EIO : 0; }
  int BeforeWrite(THandle, int32_t& count) override {
    if (room == 0) return ENOSPC;
    if (count > room) count = room;
    room -= count;
    return 0;
  }

  std::map<THandle, std::string> open;
  bool failReads = false;
  int32_t room = 1 << 30;
};

class FileFaults : public ::testing::Test {
 protected:
  void SetUp() override { SetFileFaults(&disk_); }
  void TearDown() override { SetFileFaults(nullptr); }
  std::string Name(const std::string& leaf) { return FromOsPath(dir_ / leaf); }

  TempDir dir_;
  TFailingDisk disk_;
};

TEST_F(FileFaults, DiskFillingUpShortensThenFailsWrites) {
  disk_.room = 5;
  const THandle handle = FileCreate(Name("out.txt"));
  ASSERT_NE(handle, kInvalidHandle);
  EXPECT_EQ(FileWrite(handle, "abcdefgh", 8), 5);
  EXPECT_EQ(FileWrite(handle, "ij", 2), -1);
  EXPECT_EQ(LastErrorText(), "No space left on device");
  FileClose(handle);
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), "abcde");
}

TEST_F(FileFaults, ReadErrorFailsReads) {
  WriteFile(dir_ / "in.txt", "data");
  disk_.failReads = true;
  const THandle handle = FileOpen(Name("in.txt"), fmOpenRead);
  ASSERT_NE(handle, kInvalidHandle);
  char buffer[4];
  EXPECT_EQ(FileRead(handle, buffer, 4), -1);
  EXPECT_EQ(LastErrorText(), "Input/output error");
  FileClose(handle);
}

TEST_F(FileFaults, SeeEveryFileOpenedUntilItIsClosed) {
  WriteFile(dir_ / "in.txt", "data");
  const THandle in = FileOpen(Name("in.txt"), fmOpenRead);
  const THandle out = FileCreate(Name("out.txt"));
  ASSERT_EQ(disk_.open.size(), 2u);
  EXPECT_EQ(disk_.open[in], Name("in.txt"));
  EXPECT_EQ(disk_.open[out], Name("out.txt"));
  FileClose(in);
  FileClose(out);
  EXPECT_TRUE(disk_.open.empty());
  // A failed open announces nothing.
  EXPECT_EQ(FileOpen(Name("missing"), fmOpenRead), kInvalidHandle);
  EXPECT_TRUE(disk_.open.empty());
}

}  // namespace
