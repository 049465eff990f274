// Permission bits from Unix-made archives: only rwx bits, and never through a link.

#include "platform/file_permissions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/file_paths.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct ModeCase {
  uint32_t mode;
  fs::perms expected;
};

class FilePermissions : public testing::TestWithParam<ModeCase> {};

TEST_P(FilePermissions, KeepOnlyTheNineAccessBits) {
  TempDir tmp;
  WriteFile(tmp.Path() / "f", "x");
  ASSERT_EQ(0, FileSetPermissions(FromOsPath((tmp.Path() / "f").string()), GetParam().mode));
  EXPECT_EQ(GetParam().expected, fs::status(tmp.Path() / "f").permissions());
}

// Through the handle the output file is still open on: the same bits, while it stays writable
// for the handle whatever the bits say.
TEST_P(FilePermissions, KeepOnlyTheNineAccessBitsThroughAHandle) {
  TempDir tmp;
  const std::string name = FromOsPath((tmp.Path() / "f").string());
  const THandle handle = FileCreate(name);
  ASSERT_NE(handle, kInvalidHandle);
  ASSERT_EQ(0, FileSetPermissions(handle, GetParam().mode));
  EXPECT_EQ(FileWrite(handle, "after", 5), 5);
  FileClose(handle);
  EXPECT_EQ(GetParam().expected, fs::status(tmp.Path() / "f").permissions());
  EXPECT_EQ(fs::file_size(tmp.Path() / "f"), 5u);
  EXPECT_NE(0, FileSetPermissions(handle, 0644));  // closed by now
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FilePermissions,
    testing::Values(
        ModeCase{0640, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        ModeCase{04755, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec},
        ModeCase{07000, fs::perms::none},
        ModeCase{0100444, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}));

TEST(FilePermissionsLink, AreNotPassedThroughALink) {
  TempDir tmp;
  WriteFile(tmp.Path() / "target", "x");
  fs::permissions(tmp.Path() / "target", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(tmp.Path() / "target", tmp.Path() / "link");
  EXPECT_NE(0, FileSetPermissions(FromOsPath((tmp.Path() / "link").string()), 0777));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(tmp.Path() / "target").permissions());
}

TEST(FilePermissionsLink, MissingFileReportsAnError) {
  TempDir tmp;
  EXPECT_NE(0, FileSetPermissions(FromOsPath((tmp.Path() / "none").string()), 0644));
}

// What a restored file or folder gets where the archive keeps no bits: what the user's mask
// leaves, as the mask stands at the call.
TEST(DefaultPermissions, FollowTheMaskOfTheMoment) {
  const mode_t saved = ::umask(027);
  EXPECT_EQ(DefaultPermissions(true), 0750u);
  EXPECT_EQ(DefaultPermissions(false), 0640u);
  ::umask(0);
  EXPECT_EQ(DefaultPermissions(true), 0777u);
  ::umask(saved);
}

}  // namespace
