// Moving into the desktop's Trash as file managers keep it: the user's Trash for items on the
// home's filesystem, the filesystem's own .Trash-$uid elsewhere (/dev/shm stands for another
// filesystem here), each item beside a .trashinfo naming its old place; and no move at all
// where no Trash can be used.

#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/file_paths.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The .trashinfo's Path, its URL escapes undone.
std::string InfoPath(const std::string& info) {
  std::smatch match;
  if (!std::regex_search(info, match, std::regex("\nPath=([^\n]*)\n"))) return "";
  std::string path;
  const std::string escaped = match[1];
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%' && i + 2 < escaped.size()) {
      path += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += escaped[i];
    }
  }
  return path;
}

void ExpectWellFormed(const std::string& info) {
  EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
  EXPECT_TRUE(std::regex_search(
      info, std::regex("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;
  EXPECT_EQ(info.find_first_of("\x80\xFF"), std::string::npos) << "non-ASCII bytes are escaped";
}

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) oldDataHome_ = old;
    ::setenv("XDG_DATA_HOME", (dir_.Path() / "data").c_str(), 1);
  }
  void TearDown() override {
    if (oldDataHome_.empty()) {
      ::unsetenv("XDG_DATA_HOME");
    } else {
      ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    }
  }
  static void MakeFolder(const fs::path& folder) {
    fs::create_directories(folder / "照片");
    WriteFile(folder / "说明.txt", "内容\n");
    WriteFile(folder / "照片" / "a.txt", "a\n");
  }
  TempDir dir_;
  std::string oldDataHome_;
};

TEST_F(Trash, AFolderOnTheHomesFilesystemGoesToTheUsersTrash) {
  const fs::path trash = dir_.Path() / "data" / "Trash";
  for (const char* name : {"资料", "资料.2"}) {
    SCOPED_TRACE(name);
    const fs::path folder = dir_.Path() / "资料";
    MakeFolder(folder);
    ASSERT_EQ(MoveToTrash(FromOsPath(folder.string())), TTrashOutcome::Trashed);
    EXPECT_FALSE(fs::exists(folder));
    // The second folder of the same name takes the next free name; the first stays.
    EXPECT_EQ(ReadFile(trash / "files" / name / "说明.txt"), "内容\n");
    EXPECT_EQ(ReadFile(trash / "files" / name / "照片" / "a.txt"), "a\n");
    const std::string info = ReadFile(trash / "info" / (std::string(name) + ".trashinfo"));
    ExpectWellFormed(info);
    EXPECT_EQ(InfoPath(info), folder.string()) << info;
  }
  struct stat status {};
  ASSERT_EQ(::stat(trash.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u) << "the Trash is the user's alone";
}

TEST_F(Trash, AFileGoesAndAMissingItemFails) {
  const fs::path file = dir_.Path() / "note.txt";
  WriteFile(file, "x");
  EXPECT_EQ(MoveToTrash(FromOsPath(file.string())), TTrashOutcome::Trashed);
  EXPECT_EQ(ReadFile(dir_.Path() / "data/Trash/files/note.txt"), "x");
  EXPECT_EQ(MoveToTrash(FromOsPath(file.string())), TTrashOutcome::Failed);
  EXPECT_EQ(MoveToTrash("\\"), TTrashOutcome::Failed) << "the root is never trashed";
}

// Another filesystem has its own Trash at its top; where that cannot be made (here a file
// holds its name), nothing moves.
TEST_F(Trash, AnotherFilesystemUsesItsOwnTrashOrNone) {
  struct stat shm {
  }, home{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.Path().c_str(), &home) != 0 ||
      shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "/dev/shm is not a writable filesystem of its own here";
  const fs::path top = "/dev/shm";
  const fs::path own = top / (".Trash-" + std::to_string(::getuid()));
  const std::string name = "trash-test-" + std::to_string(::getpid());
  const fs::path folder = top / name;
  const bool hadOwn = fs::exists(fs::symlink_status(own));
  MakeFolder(folder);
  ASSERT_EQ(MoveToTrash(FromOsPath(folder.string())), TTrashOutcome::Trashed);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(ReadFile(own / "files" / name / "说明.txt"), "内容\n");
  const std::string info = ReadFile(own / "info" / (name + ".trashinfo"));
  ExpectWellFormed(info);
  EXPECT_EQ(InfoPath(info), name) << "relative to the filesystem's top";
  EXPECT_FALSE(fs::exists(dir_.Path() / "data" / "Trash")) << "the home's Trash is not used";
  fs::remove_all(own / "files" / name);
  fs::remove(own / "info" / (name + ".trashinfo"));
  if (!hadOwn) {
    fs::remove_all(own);
    WriteFile(own, "not a folder");
    MakeFolder(folder);
    EXPECT_EQ(MoveToTrash(FromOsPath(folder.string())), TTrashOutcome::NoTrash);
    EXPECT_EQ(ReadFile(folder / "说明.txt"), "内容\n") << "the folder stays whole";
    fs::remove(own);
    fs::remove_all(folder);
  }
}

}  // namespace
