// A path's own status, links not followed: what the packer sees of each thing in a folder.

#include "platform/file_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each entry is made, then given its own time, and LinkStatus must report the entry itself. A link
// shows as a link with its own time and mode, never as what it points to, and a dangling link
// still has a status.
TEST(FileStatus, TellsKindModeTimeAndSizeOfThePathItself) {
  TempDir dir;
  const auto path = [&](const std::string& name) { return FromOsPath(dir / name); };
  WriteFile(dir.Path() / "file", "12345");
  fs::permissions(dir / "file", fs::perms(0640));
  fs::create_directory(dir / "folder");
  // The target is relative, so it resolves to "file" beside the link; "dangling" points to a name
  // that is never made.
  fs::create_symlink("file", dir / "link");
  fs::create_symlink("nowhere", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct TCase {
    const char* name;
    TFileKind kind;
    uint32_t type;
    int64_t seconds;
  };
  const TCase cases[] = {{"file", TFileKind::Regular, S_IFREG, 1709642097},
                         {"folder", TFileKind::Directory, S_IFDIR, 1000000001},
                         {"link", TFileKind::SymbolicLink, S_IFLNK, 1234567891},
                         {"dangling", TFileKind::SymbolicLink, S_IFLNK, -5},
                         {"fifo", TFileKind::Other, S_IFIFO, 86401}};
  // All times are set before any status is read. If setting the time on "link" reached its target,
  // "file" would end with the link's value and fail its own case.
  for (const TCase& c : cases)
    ASSERT_EQ(SetModifiedTimeUtc(path(c.name), c.seconds, true), 0) << c.name;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = LinkStatus(path(c.name));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->Kind, c.kind);
    // Masking Mode with S_IFMT keeps only the POSIX type bits, which must agree with Kind.
    EXPECT_EQ(status->Mode & S_IFMT, c.type);
    EXPECT_EQ(status->ModifiedSeconds, c.seconds);
  }
  // The low twelve bits are the permission bits, here the 0640 set above.
  EXPECT_EQ(LinkStatus(path("file"))->Mode & 07777, 0640u);
  EXPECT_EQ(LinkStatus(path("file"))->Size, 5u);
  EXPECT_FALSE(LinkStatus(path("missing")).has_value());
}

// The target must come back exactly as stored: longer than 255 bytes, with a ".." step, non-ASCII
// and blanks. value_or("-") makes a failed read compare unequal.
TEST(FileStatus, ReadsALinksTargetByteForByteAndNothingElse) {
  TempDir dir;
  const std::string longTarget = std::string(300, 'x') + "/../資料 with blanks";
  fs::create_symlink(longTarget, dir / "long");
  fs::create_symlink("/absolute/path", dir / "absolute");
  WriteFile(dir.Path() / "file", "x");
  EXPECT_EQ(ReadLinkTarget(FromOsPath(dir / "long")).value_or("-"), longTarget);
  EXPECT_EQ(ReadLinkTarget(FromOsPath(dir / "absolute")).value_or("-"), "/absolute/path");
  EXPECT_FALSE(ReadLinkTarget(FromOsPath(dir / "file")).has_value());
  EXPECT_FALSE(ReadLinkTarget(FromOsPath(dir / "missing")).has_value());
}

}  // namespace
