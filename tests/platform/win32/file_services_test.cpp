// The platform's Windows side, run under wine: UTF-16 names, paths past the 260-character
// limit, times through SetFileTime both ways, read-only files deleted as Linux deletes them,
// the OEM code page and the random source.

#include "platform/file_services.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_paths.h"
#include "platform/file_status.h"
#include "platform/oem_code_page.h"
#include "platform/random_bytes.h"
#include "platform/stream.h"
#include "tests/platform/win32/scratch_folder.h"

namespace {

using win32_testing::Read;
using win32_testing::ScratchFolder;
using win32_testing::Write;

TEST(Win32FileServices, ChineseNamesAndPathsPastTheLimit) {
  ScratchFolder scratch;
  const std::string chinese = scratch / "资料";
  ASSERT_TRUE(CreateDir(chinese));
  Write(chinese + "\\说明.txt", "你好");
  EXPECT_EQ(Read(chinese + "\\说明.txt"), "你好");
  // FileExists holds only for files and DirectoryExists only for folders, so each is checked
  // against the other kind too.
  EXPECT_TRUE(FileExists(chinese + "\\说明.txt"));
  EXPECT_TRUE(DirectoryExists(chinese));
  EXPECT_FALSE(FileExists(chinese));
  EXPECT_FALSE(DirectoryExists(chinese + "\\说明.txt"));
  // Twelve levels of 30 characters: far past MAX_PATH.
  std::string deep = chinese;
  for (int i = 0; i < 12; ++i)
    deep += "\\" + std::string(27, static_cast<char>('a' + i)) + "文件夹";
  ASSERT_GT(deep.size(), 400u);
  // ForceDirectories makes every missing level along the way.
  ASSERT_TRUE(ForceDirectories(deep)) << LastErrorText();
  Write(deep + "\\深.txt", "deep");
  EXPECT_EQ(Read(deep + "\\深.txt"), "deep");
  // DeleteTree must reach the deepest level despite the length.
  EXPECT_TRUE(DeleteTree(chinese));
  EXPECT_FALSE(DirectoryExists(chinese));
}

TEST(Win32FileServices, DirectoriesDoNotOpenAsFiles) {
  ScratchFolder scratch;
  ASSERT_TRUE(CreateDir(scratch / "dir"));
  // A name held by a folder can be neither opened nor created as a file, and DeleteFile will not
  // remove the folder.
  EXPECT_EQ(FileOpen(scratch / "dir", fmOpenRead), kInvalidHandle);
  EXPECT_EQ(FileCreate(scratch / "dir"), kInvalidHandle);
  EXPECT_FALSE(DeleteFile(scratch / "dir"));
  EXPECT_TRUE(DirectoryExists(scratch / "dir"));
}

TEST(Win32FileServices, ReadOnlyFilesRefuseWritingButAreDeletedAsOnLinux) {
  ScratchFolder scratch;
  Write(scratch / "ro", "keep");
  // FileSetAttr returns 0 on success.
  ASSERT_EQ(FileSetAttr(scratch / "ro", faReadOnly), 0);
  EXPECT_EQ(FileGetAttr(scratch / "ro") & faReadOnly, faReadOnly);
  EXPECT_EQ(FileOpen(scratch / "ro", fmOpenWrite), kInvalidHandle);
  EXPECT_EQ(FileCreate(scratch / "ro"), kInvalidHandle);
  EXPECT_EQ(Read(scratch / "ro"), "keep");
  // Though read-only, the file is deleted, matching unlink on Linux, where the file's own write
  // bit does not guard deletion.
  EXPECT_TRUE(DeleteFile(scratch / "ro"));
  EXPECT_FALSE(FileExists(scratch / "ro"));
  // A tree holding read-only files and folders goes whole.
  ASSERT_TRUE(CreateDir(scratch / "tree"));
  Write(scratch / "tree\\ro", "x");
  FileSetAttr(scratch / "tree\\ro", faReadOnly);
  // The folder itself is marked read-only as well, keeping faDirectory in its attributes.
  FileSetAttr(scratch / "tree", faReadOnly | faDirectory);
  EXPECT_TRUE(DeleteTree(scratch / "tree"));
}

TEST(Win32FileServices, TimesGoThroughSetFileTime) {
  ScratchFolder scratch;
  Write(scratch / "t", "t");
  // SetModifiedTimeUtc takes Unix seconds, returns 0 on success, and LinkStatus must report the
  // same seconds for a file and a folder.
  ASSERT_EQ(SetModifiedTimeUtc(scratch / "t", 1600000000), 0);
  EXPECT_EQ(LinkStatus(scratch / "t")->ModifiedSeconds, 1600000000);
  ASSERT_TRUE(CreateDir(scratch / "d"));
  ASSERT_EQ(SetModifiedTimeUtc(scratch / "d", 1500000000), 0);
  EXPECT_EQ(LinkStatus(scratch / "d")->ModifiedSeconds, 1500000000);
  EXPECT_EQ(LinkStatus(scratch / "d")->Kind, TFileKind::Directory);
  // A DOS date-time is local time, and comes back as it was set.
  const int32_t dos = static_cast<int32_t>((44u << 25) | (6u << 21) | (15u << 16) | (13u << 11) |
                                           (45u << 5) | 15u);  // 2024-06-15 13:45:30
  ASSERT_EQ(FileSetDate(scratch / "t", dos), 0);
  // FileAge by name and FileGetDate by handle both return the packed value unchanged.
  EXPECT_EQ(FileAge(scratch / "t"), dos);
  const THandle handle = FileOpen(scratch / "t", fmOpenReadWrite);
  ASSERT_NE(handle, kInvalidHandle);
  EXPECT_EQ(FileGetDate(handle), dos);
  // 30 February is no date.
  EXPECT_NE(FileSetDate(handle, static_cast<int32_t>((44u << 25) | (2u << 21) | (30u << 16))), 0);
  // SetModifiedTimeUtc also accepts an open handle.
  EXPECT_EQ(SetModifiedTimeUtc(handle, 1400000000), 0);
  FileClose(handle);
  EXPECT_EQ(LinkStatus(scratch / "t")->ModifiedSeconds, 1400000000);
}

TEST(Win32FileServices, SeekTruncateAndRename) {
  ScratchFolder scratch;
  Write(scratch / "f", "0123456789");
  const THandle file = FileOpen(scratch / "f", fmOpenReadWrite);
  ASSERT_NE(file, kInvalidHandle);
  // Four back from the end of ten bytes is 6; a negative target from the beginning is refused with
  // -1.
  EXPECT_EQ(FileSeek(file, -4, soFromEnd), 6);
  EXPECT_EQ(FileSeek(file, -7, soFromBeginning), -1);
  // FileTruncate cuts the file to three bytes and reports success as true.
  EXPECT_TRUE(FileTruncate(file, 3));
  EXPECT_EQ(FileSeek(file, 0, soFromCurrent), 6);  // the position stays where it was
  FileClose(file);
  EXPECT_EQ(Read(scratch / "f"), "012");
  // The rename target has a non-ASCII name; afterwards only the new name exists.
  EXPECT_TRUE(RenameFile(scratch / "f", scratch / "名字"));
  EXPECT_EQ(Read(scratch / "名字"), "012");
  EXPECT_FALSE(FileExists(scratch / "f"));
}

TEST(Win32Platform, ExecutablePathIsTheProgramsOwn) {
  const std::string path = ExecutablePath();
  ASSERT_GT(path.size(), 3u);
  // A drive-letter path, so the second character is the colon.
  EXPECT_EQ(path[1], ':');
  // The test binary must be named win32_tests.exe.
  EXPECT_EQ(ExtractFileName(path), "win32_tests.exe");
  EXPECT_TRUE(FileExists(path));
}

TEST(Win32Platform, OemNamesThroughTheSystemsCodePages) {
  // The session runs Windows in Chinese: its OEM code page is 936.
  EXPECT_EQ(SystemOemCodePage(), 936);
  EXPECT_EQ(OemToUtf8("\xD7\xCA\xC1\xCF", 936), "资料");
  // Code page 437 is checked too, so the conversion follows the page passed in; ASCII passes
  // through unchanged.
  EXPECT_EQ(OemToUtf8("caf\x82", 437), "café");
  EXPECT_EQ(OemToUtf8("plain", 936), "plain");
  // A lead byte cut off at the end costs only itself.
  EXPECT_EQ(OemToUtf8("\xD7\xCA\xC1", 936), "资\xEF\xBF\xBD");
}

TEST(Win32Platform, RandomBytesDiffer) {
  unsigned char a[32] = {};
  unsigned char b[32] = {};
  ASSERT_TRUE(FillRandom(a, sizeof a));
  ASSERT_TRUE(FillRandom(b, sizeof b));
  // Two 32-byte draws that matched would mean the source repeats itself.
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32),
            std::string(reinterpret_cast<char*>(b), 32));
}

}  // namespace
