/*
 * Runs DeleteTree on real folders, calling it the way the packer's window does, with the path
 * turned into the system's form. The tests check three things: that a tree goes away with its
 * read-only files and its links while the link targets stay; that depth is not limited by path
 * length; and that a plain file or a missing path is refused and left as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Removal as the packer's window calls it when the user asks for the folder to go.
bool DeleteFolderTree(const fs::path& folder) { return DeleteTree(FromOsPath(folder.string())); }

TEST(DeleteTree, RemovesEverythingBelowButNothingALinkPointsAt) {
  TempDir dir;
  const fs::path outside = dir.Path() / "outside";
  fs::create_directories(outside);
  WriteFile(outside / "precious.txt", "keep");
  // The non-ASCII folder name exercises the path conversion on the way in.
  const fs::path folder = dir.Path() / "资料";
  fs::create_directories(folder / "sub" / "deeper");
  WriteFile(folder / "sub" / "deeper" / "f.txt", "x");
  WriteFile(folder / "ro.txt", "read-only");
  fs::permissions(folder / "ro.txt", fs::perms::owner_read);
  // One link names a folder and one names a file, both outside the tree. Deleting must remove the
  // links themselves and never descend into or delete what they point at.
  fs::create_directory_symlink(outside, folder / "link-to-outside");
  fs::create_symlink(outside / "precious.txt", folder / "file-link");

  EXPECT_TRUE(DeleteFolderTree(folder));
  // symlink_status is used so that the check does not follow a link, and the folder itself must be
  // gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(ReadFile(outside / "precious.txt"), "keep");
}

TEST(DeleteTree, HasNoLimitOnThePathsLength) {
  TempDir dir;
  // Five levels of 60 characters below a 150-character name add 455 characters under the temporary
  // folder.
  fs::path folder = dir.Path() / std::string(150, 'a');
  fs::path deep = folder;
  for (int i = 0; i < 5; ++i) deep /= std::string(60, static_cast<char>('b' + i));
  fs::create_directories(deep);
  WriteFile(deep / "f.txt", "x");
  // Confirms that the path really exceeds 127 characters before the test relies on that.
  ASSERT_GT(FromOsPath(folder.string()).size(), 127u);
  EXPECT_TRUE(DeleteFolderTree(folder));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(DeleteTree, RefusesWhatIsNoDirectory) {
  TempDir dir;
  WriteFile(dir.Path() / "plain", "a plain file");
  EXPECT_FALSE(DeleteFolderTree(dir.Path() / "plain"));
  EXPECT_EQ(ReadFile(dir.Path() / "plain"), "a plain file");
  // A path that does not exist also counts as a failure.
  EXPECT_FALSE(DeleteFolderTree(dir.Path() / "missing"));
}

}  // namespace
