/*
 * Tests the file services against a temporary folder, naming every file in the system's backslash
 * form. Covered are existence checks, creating and removing, and forced parent creation. Further
 * tests map attributes onto Unix files and check that read-only files and folders refuse opens,
 * and that open errors read correctly. DOS and UTC modification times are round-tripped across
 * time zones and through links. Handle I/O, the current folder, the program's own path and
 * renaming are also checked.
 */
#include "platform/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/file_paths.h"
#include "platform/handle_stream.h"
#include "platform/platform_errors.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Packs a DOS date-time word the same way as the date tests: the date goes in the high half, the
// time in the low half, and the seconds are halved.
uint32_t Dos(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
             uint32_t second) {
  return ((year - 1980) << 9 | month << 5 | day) << 16 | (hour << 11 | minute << 5 | second / 2);
}

// A temporary directory whose paths are given in the system's form.
class FileServices : public testing::Test {
 protected:
  // dir_ / "" ends in a separator, so Path("") is the folder with a trailing backslash.
  std::string Path(const std::string& relative) const { return FromOsPath(dir_ / relative); }
  // Writes through std::filesystem directly, so the relative names given here use '/'.
  void Make(const std::string& relative, const std::string& bytes = "x") {
    WriteFile(dir_.Path() / relative, bytes);
  }
  TempDir dir_;
};

TEST_F(FileServices, ExistenceTellsFilesFromDirectories) {
  Make("file.txt");
  ASSERT_TRUE(CreateDir(Path("sub")));
  struct Case {
    std::string path;
    bool file, directory;
  };
  // A trailing backslash still finds a folder. After a file name, it finds neither a file nor a
  // folder.
  const Case cases[] = {{Path("file.txt"), true, false},
                        {Path("sub"), false, true},
                        {Path("sub") + "\\", false, true},
                        {Path("missing"), false, false},
                        {Path("file.txt") + "\\", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(DirectoryExists(c.path), c.directory) << c.path;
  }
}

TEST_F(FileServices, CreateRemoveAndDelete) {
  EXPECT_TRUE(CreateDir(Path("d")));
  EXPECT_FALSE(CreateDir(Path("d"))) << "an existing directory is a failure";
  EXPECT_FALSE(CreateDir(Path("x\\y"))) << "one level only";
  Make("d/f");
  EXPECT_FALSE(RemoveDir(Path("d"))) << "not empty";
  EXPECT_FALSE(DeleteFile(Path("d"))) << "a directory is no file";
  EXPECT_TRUE(DeleteFile(Path("d\\f")));
  // The second delete fails because the file is already gone.
  EXPECT_FALSE(DeleteFile(Path("d\\f")));
  EXPECT_TRUE(RemoveDir(Path("d")));
  EXPECT_FALSE(DirectoryExists(Path("d")));
}

TEST_F(FileServices, ForceDirectoriesMakesParentsAndRefusesAnEmptyPath) {
  // A trailing backslash is accepted. Calling again on levels that already exist succeeds. A plain
  // file in the way fails, while an empty path throws EInOutError instead of returning false.
  EXPECT_TRUE(ForceDirectories(Path("a\\b\\c\\")));
  EXPECT_TRUE(DirectoryExists(Path("a\\b\\c")));
  EXPECT_TRUE(ForceDirectories(Path("a\\b")));
  Make("plain");
  EXPECT_FALSE(ForceDirectories(Path("plain\\sub")));
  EXPECT_THROW(ForceDirectories(""), EInOutError);
}

TEST_F(FileServices, DeleteTreeRemovesReadOnlyContent) {
  ASSERT_TRUE(ForceDirectories(Path("t\\ro\\deep")));
  Make("t/ro/deep/f");
  Make("t/ro/g");
  ASSERT_EQ(FileSetAttr(Path("t\\ro\\g"), faReadOnly), 0);
  // The folder is made read-only as well, and faDirectory is passed along with the read-only bit.
  // DeleteTree must still clear it, and a second call fails once the tree is gone.
  ASSERT_EQ(FileSetAttr(Path("t\\ro"), faReadOnly | faDirectory), 0);
  EXPECT_TRUE(DeleteTree(Path("t")));
  EXPECT_FALSE(DirectoryExists(Path("t")));
  EXPECT_FALSE(DeleteTree(Path("t")));
}

TEST_F(FileServices, AttributesOfFilesAndDirectories) {
  Make("plain");
  Make(".hidden");
  ASSERT_TRUE(CreateDir(Path("dir")));
  struct Case {
    std::string path;
    int32_t setTo;  // -1: leave alone
    int32_t expected;
  };
  // Every regular file reports faArchive, even after being set to 0. Only the read-only bit is
  // kept: the hidden and system bits are dropped. A leading dot reads as faHidden, a folder reads
  // as faDirectory alone, and a missing path reads as -1.
  const Case cases[] = {
      {Path("plain"), -1, faArchive},
      {Path("plain"), faReadOnly | faArchive, faReadOnly | faArchive},
      {Path("plain"), faArchive, faArchive},
      {Path("plain"), faReadOnly | faHidden | faSysFile, faReadOnly | faArchive},
      {Path("plain"), 0, faArchive},
      {Path(".hidden"), -1, faArchive | faHidden},
      {Path("dir"), -1, faDirectory},
      {Path("missing"), -1, -1},
  };
  for (const Case& c : cases) {
    if (c.setTo >= 0) {
      EXPECT_EQ(FileSetAttr(c.path, c.setTo), 0) << c.path;
    }
    EXPECT_EQ(FileGetAttr(c.path), c.expected) << c.path << " set to " << c.setTo;
  }
  EXPECT_NE(FileSetAttr(Path("missing"), faReadOnly), 0);
}

// Even the superuser gets the read-only file refused, as the attribute promises.
TEST_F(FileServices, ReadOnlyFilesRefuseWritingButNotReading) {
  Make("ro", "content");
  ASSERT_EQ(FileSetAttr(Path("ro"), faReadOnly), 0);
  EXPECT_EQ(FileCreate(Path("ro")), kInvalidHandle);
  EXPECT_EQ(FileOpen(Path("ro"), fmOpenWrite), kInvalidHandle);
  EXPECT_EQ(FileOpen(Path("ro"), fmOpenReadWrite), kInvalidHandle);
  const THandle reader = FileOpen(Path("ro"), fmOpenRead);
  EXPECT_NE(reader, kInvalidHandle);
  FileClose(reader);
  // The stream constructor turns the refused create into EFCreateError, and the content afterwards
  // shows that nothing was truncated.
  EXPECT_THROW(TFileStream(Path("ro"), fmCreate), EFCreateError);
  EXPECT_EQ(ReadFile(dir_.Path() / "ro"), "content");
}

// A folder is never a file to write or read, whatever the open mode.
TEST_F(FileServices, DirectoriesRefuseEveryOpen) {
  ASSERT_TRUE(ForceDirectories(Path("dir")));
  EXPECT_EQ(FileCreate(Path("dir")), kInvalidHandle);
  // Every open mode is refused on a folder, and the folder survives the attempts.
  for (const uint16_t mode : {fmOpenRead, fmOpenWrite, fmOpenReadWrite})
    EXPECT_EQ(FileOpen(Path("dir"), mode), kInvalidHandle) << mode;
  EXPECT_TRUE(DirectoryExists(Path("dir")));
}

TEST_F(FileServices, DirectoriesDoNotOpenAsFiles) {
  ASSERT_TRUE(CreateDir(Path("dir")));
  EXPECT_EQ(FileOpen(Path("dir"), fmOpenRead), kInvalidHandle);
  // The stream wrapper turns the failed open into EFOpenError.
  EXPECT_THROW(TFileStream(Path("dir"), fmOpenRead), EFOpenError);
}

TEST_F(FileServices, OpenErrorNamesTheFileAndTheReason) {
  try {
    TFileStream stream(Path("missing.zip"), fmOpenRead | fmShareDenyWrite);
    FAIL() << "opened";
  } catch (const EFOpenError& e) {
    // The message quotes the system-form path and adds the operating system's error text after a
    // period.
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + Path("missing.zip") + "\". No such file or directory");
  }
}

TEST_F(FileServices, DosTimesRoundTripByPathAndByHandle) {
  // The times include the first DOS moment, a leap day and the last second of 2099. The seconds
  // are even because the field stores them halved.
  const uint32_t times[] = {Dos(1980, 1, 1, 0, 0, 0), Dos(1999, 12, 31, 23, 59, 58),
                            Dos(2004, 2, 29, 12, 30, 14), Dos(2024, 7, 15, 8, 1, 2),
                            Dos(2099, 12, 31, 23, 59, 58)};
  Make("f");
  for (uint32_t time : times) {
    const auto value = static_cast<int32_t>(time);
    ASSERT_EQ(FileSetDate(Path("f"), value), 0);
    EXPECT_EQ(FileAge(Path("f")), value);
    // Opened for writing so that the date can be set through the handle as well as by path.
    const THandle handle = FileOpen(Path("f"), fmOpenWrite);
    ASSERT_NE(handle, kInvalidHandle);
    ASSERT_EQ(FileSetDate(handle, value ^ 1), 0);  // two seconds later
    EXPECT_EQ(FileGetDate(handle), value ^ 1);
    FileClose(handle);
    EXPECT_EQ(FileAge(Path("f")), value ^ 1);
  }
}

TEST_F(FileServices, ImpossibleDatesAreRefusedAndChangeNothing) {
  Make("f");
  const auto before = static_cast<int32_t>(Dos(2010, 5, 6, 7, 8, 10));
  ASSERT_EQ(FileSetDate(Path("f"), before), 0);
  // Each value breaks exactly one field: 30 February, month 13, day 0, hour 24 and minute 60.
  const uint32_t impossible[] = {Dos(2001, 2, 30, 1, 0, 0), Dos(2001, 13, 1, 1, 0, 0),
                                 Dos(2001, 1, 0, 1, 0, 0), Dos(2001, 1, 1, 24, 0, 0),
                                 Dos(2001, 1, 1, 1, 60, 0)};
  for (uint32_t value : impossible) {
    EXPECT_NE(FileSetDate(Path("f"), static_cast<int32_t>(value)), 0) << std::hex << value;
    // A refused date must leave the earlier time in place.
    EXPECT_EQ(FileAge(Path("f")), before);
  }
  // A missing path and an invalid handle both read as -1.
  EXPECT_EQ(FileAge(Path("missing")), -1);
  EXPECT_EQ(FileGetDate(kInvalidHandle), -1);
}

// lstat reports a link's own time rather than its target's, and only whole seconds are compared.
int64_t ModifiedSeconds(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? int64_t{info.st_mtim.tv_sec} : -1;
}

TEST_F(FileServices, UtcTimesLandToTheSecondWhateverTheTimeZone) {
  Make("f");
  ASSERT_TRUE(CreateDir(Path("d")));
  std::filesystem::create_symlink("f", dir_.Path() / "link");
  const THandle open = FileCreate(Path("open"));
  ASSERT_NE(open, kInvalidHandle);
  // TZ is saved because the loop changes the process environment, which is restored below.
  const char* const savedZone = std::getenv("TZ");
  const std::string saved = savedZone ? savedZone : "";
  struct Case {
    const char* zone;
    int64_t seconds;
  };
  // Odd seconds, before 1980 and before 1970, which no DOS time can hold.
  const Case cases[] = {{"Asia/Shanghai", 1709642097},
                        {"America/New_York", 1709642097},
                        {"UTC", 315532799},
                        {"Australia/Lord_Howe", -86399}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    ASSERT_EQ(SetModifiedTimeUtc(Path("f"), c.seconds), 0);
    ASSERT_EQ(SetModifiedTimeUtc(Path("d"), c.seconds + 1), 0);
    EXPECT_EQ(ModifiedSeconds(dir_.Path() / "f"), c.seconds);
    EXPECT_EQ(ModifiedSeconds(dir_.Path() / "d"), c.seconds + 1);
    ASSERT_EQ(SetModifiedTimeUtc(open, c.seconds + 3), 0);
    EXPECT_EQ(ModifiedSeconds(dir_.Path() / "open"), c.seconds + 3);
    // The link itself moves; the file it names keeps its time.
    ASSERT_EQ(SetModifiedTimeUtc(Path("link"), c.seconds + 2, true), 0);
    EXPECT_EQ(ModifiedSeconds(dir_.Path() / "link"), c.seconds + 2);
    EXPECT_EQ(ModifiedSeconds(dir_.Path() / "f"), c.seconds);
  }
  if (savedZone)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  // Failures return an errno value: ENOENT for a missing path, and EBADF for a handle that has
  // already been closed.
  EXPECT_EQ(SetModifiedTimeUtc(Path("missing"), 0), ENOENT);
  FileClose(open);
  EXPECT_EQ(SetModifiedTimeUtc(open, 0), EBADF);
}

TEST_F(FileServices, HandleOperationsReadWriteSeekAndFlush) {
  const THandle handle = FileCreate(Path("h"));
  ASSERT_NE(handle, kInvalidHandle);
  EXPECT_EQ(FileWrite(handle, "hello world", 11), 11);
  EXPECT_TRUE(FlushFileBuffers(handle));
  // Seeking 5 back from the end of 11 bytes lands at offset 6. A read of 8 then gets only the 5
  // bytes that remain.
  EXPECT_EQ(FileSeek(handle, -5, soFromEnd), 6);
  char buffer[8] = {};
  EXPECT_EQ(FileRead(handle, buffer, 8), 5);
  EXPECT_STREQ(buffer, "world");
  // A negative absolute position and an unknown origin of 3 both return -1.
  EXPECT_EQ(FileSeek(handle, -1, soFromBeginning), -1);
  EXPECT_EQ(FileSeek(handle, 0, 3), -1);
  // Truncating to 5 bytes leaves "hello" on disk.
  EXPECT_TRUE(FileTruncate(handle, 5));
  FileClose(handle);
  EXPECT_EQ(ReadFile(dir_.Path() / "h"), "hello");
}

TEST_F(FileServices, CurrentDirectoryComesBackWithBackslashes) {
  const std::string saved = GetCurrentDir();
  // Once the current folder is changed, it comes back without the trailing backslash that Path("")
  // carries.
  ASSERT_TRUE(SetCurrentDir(Path("")));
  EXPECT_EQ(GetCurrentDir(), ExcludeTrailingBackslash(Path("")));
  Make("here.txt");
  EXPECT_TRUE(FileExists("here.txt")) << "relative names resolve against it";
  ASSERT_TRUE(SetCurrentDir(saved));
  // Even the restored folder comes back in system form, with no '/'.
  EXPECT_EQ(GetCurrentDir().find('/'), std::string::npos);
}

TEST_F(FileServices, ExecutablePathNamesThisProgram) {
  const std::string exe = ExecutablePath();
  EXPECT_EQ(exe.find('/'), std::string::npos);
  EXPECT_TRUE(FileExists(exe));
  // The path names the test program itself, platform_tests.
  EXPECT_EQ(ExtractFileName(exe), "platform_tests");
}

TEST_F(FileServices, RenameMovesAFile) {
  Make("old", "data");
  // The old name must disappear and the content must arrive under the new one.
  EXPECT_TRUE(RenameFile(Path("old"), Path("new")));
  EXPECT_FALSE(FileExists(Path("old")));
  EXPECT_EQ(ReadFile(dir_.Path() / "new"), "data");
}

}  // namespace
