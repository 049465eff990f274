// Work inside an open folder: nothing is ever made, opened or removed through a link at a name,
// nothing taken is ever replaced unless asked, and what is made stays private while it is written.

#include "platform/folder_handle.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_paths.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Turns a std::filesystem path into the form the platform calls take.
std::string SystemPath(const fs::path& path) { return FromOsPath(path.string()); }

// Files and folders are made with the user's mask out of the way: whatever the caller asked
// for shows unmasked.
class NoMask {
 public:
  // umask sets the new mask and returns the old one, so the constructor clears the mask and saves
  // it in one step. The destructor restores it when the object leaves scope.
  NoMask() : saved_(::umask(0)) {}
  ~NoMask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

// Each test gets a fresh temporary folder with an open handle on its "d" subfolder. A "victim"
// file sits outside "d", and its content "untouched" shows whether any call reached out through a
// link.
class FolderHandle : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp_.Path() / "d");
    folder_ = TFolderHandle::Open(SystemPath(tmp_.Path() / "d"));
    ASSERT_TRUE(folder_.IsOpen());
    WriteFile(tmp_.Path() / "victim", "untouched");
  }
  fs::path In(const std::string& name) const { return tmp_.Path() / "d" / name; }
  fs::perms Perms(const std::string& name) const {
    return fs::symlink_status(In(name)).permissions();
  }
  // Counts the entries of /proc/self/fd, so it works only where Linux provides that listing. Tests
  // compare two counts to see whether handles were left open.
  size_t OpenDescriptors() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
  }

  TempDir tmp_;
  TFolderHandle folder_;
};

TEST_F(FolderHandle, RefusesAnythingButASingleName) {
  // The std::string length argument of 3 keeps the embedded NUL and the "b" after it. Without it
  // the name would stop at "a".
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "a\\b", "a/b", std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsSingleName(name));
    EXPECT_FALSE(folder_.MakeFolder(name));
    EXPECT_EQ(folder_.CreateFile(name), kInvalidHandle);
    EXPECT_FALSE(folder_.OpenFolder(name).IsOpen());
  }
  // Nothing appeared in "d", so no refused call made something under another name.
  EXPECT_TRUE(fs::is_empty(In("")));
  // Colons and a run of three dots are ordinary names; only empty names, the dot entries,
  // separators and NULs are refused.
  EXPECT_TRUE(IsSingleName("a:b"));
  EXPECT_TRUE(IsSingleName("..."));
}

// With the mask cleared, any bits beyond owner-only would show. So the checks prove that
// MakeFolder gives 0700 and CreateFile 0600 by itself.
TEST_F(FolderHandle, MakesFilesAndFoldersPrivateWhateverTheMask) {
  const NoMask mask;
  ASSERT_TRUE(folder_.MakeFolder("sub"));
  const THandle file = folder_.CreateFile("f");
  ASSERT_NE(file, kInvalidHandle);
  EXPECT_EQ(FileWrite(file, "data", 4), 4);
  FileClose(file);
  EXPECT_EQ(Perms("sub"), fs::perms::owner_all);
  EXPECT_EQ(Perms("f"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(In("f")), "data");
}

// Whatever already has the name, a file is not created, a folder not made, a link not made;
// what was there (and what a link there points to) stays as it was.
TEST_F(FolderHandle, NeverCreatesOverOrThroughAnythingThere) {
  WriteFile(In("file"), "old");
  fs::create_directory(In("folder"));
  fs::create_symlink(tmp_.Path() / "victim", In("link"));
  // A create that followed this dangling link would bring "nowhere" into being, which the final
  // check looks for.
  fs::create_symlink(tmp_.Path() / "nowhere", In("dangling"));
  for (const char* name : {"file", "folder", "link", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(folder_.CreateFile(name), kInvalidHandle);
    // LastFailureKind tells why the latest call failed. It must say NameTaken even for a link to
    // nothing.
    EXPECT_EQ(LastFailureKind(), TFailureKind::NameTaken);
    EXPECT_FALSE(folder_.MakeFolder(name));
    // MakeLink takes the target first and the new link's name second, so this tries to put a link
    // at the taken name.
    EXPECT_FALSE(folder_.MakeLink("x", name));
  }
  EXPECT_EQ(ReadFile(In("file")), "old");
  EXPECT_EQ(ReadFile(tmp_.Path() / "victim"), "untouched");
  EXPECT_FALSE(fs::exists(tmp_.Path() / "nowhere"));
}

TEST_F(FolderHandle, OpensNothingThroughALink) {
  fs::create_directory(tmp_.Path() / "elsewhere");
  fs::create_directory_symlink(tmp_.Path() / "elsewhere", In("to-folder"));
  fs::create_symlink(tmp_.Path() / "victim", In("to-file"));
  ::mkfifo(In("fifo").c_str(), 0600);
  fs::create_directory(In("folder"));
  EXPECT_FALSE(folder_.OpenFolder("to-folder").IsOpen());
  // ThroughLink sets a refused link apart from a folder that is simply missing.
  EXPECT_EQ(LastFailureKind(), TFailureKind::ThroughLink);
  EXPECT_EQ(folder_.OpenFile("to-file"), kInvalidHandle);
  // OpenFile accepts only regular files: a folder is refused, and so is a FIFO, which a plain
  // blocking open would wait on until a writer appeared.
  EXPECT_EQ(folder_.OpenFile("folder"), kInvalidHandle);
  EXPECT_EQ(folder_.OpenFile("fifo"), kInvalidHandle);  // refused, not waited on
  const TFolderHandle sub = folder_.OpenFolder("folder");
  ASSERT_TRUE(sub.IsOpen());
  // A handle opened from another carries a path built from its parent's path and the name.
  EXPECT_EQ(sub.Path(), SystemPath(In("folder")));
  // OpenParent yields the containing folder, whose Id equals the original handle's. The
  // subfolder's Id differs from both.
  EXPECT_EQ(sub.OpenParent().Id(), folder_.Id());
  EXPECT_FALSE(sub.Id() == folder_.Id());
}

TEST_F(FolderHandle, RenamesWithoutReplacingUnlessAllowed) {
  fs::create_directory(In("other"));
  const TFolderHandle other = folder_.OpenFolder("other");
  WriteFile(In("new"), "new");
  WriteFile(In("old"), "old");
  fs::create_symlink(tmp_.Path() / "victim", In("link"));
  // Under Never, an existing destination refuses the rename, whether it is a file or a link.
  EXPECT_FALSE(folder_.Rename("new", folder_, "old", TReplace::Never));
  EXPECT_EQ(LastFailureKind(), TFailureKind::NameTaken);
  EXPECT_FALSE(folder_.Rename("new", folder_, "link", TReplace::Never));
  EXPECT_EQ(ReadFile(In("old")), "old");
  EXPECT_EQ(ReadFile(tmp_.Path() / "victim"), "untouched");
  // Replacing a link replaces the link, never what it points to.
  EXPECT_TRUE(folder_.Rename("new", folder_, "link", TReplace::Allowed));
  // The entry "link" is now a regular file holding "new", while "victim" keeps its content.
  EXPECT_EQ(ReadFile(In("link")), "new");
  EXPECT_FALSE(fs::is_symlink(In("link")));
  EXPECT_EQ(ReadFile(tmp_.Path() / "victim"), "untouched");
  // Between two folders, and a folder too.
  EXPECT_TRUE(folder_.Rename("old", other, "moved", TReplace::Never));
  // The destination is given as a folder handle plus a name, so an entry can move between folders.
  EXPECT_EQ(ReadFile(In("other/moved")), "old");
  fs::create_directory(In("f1"));
  WriteFile(In("f1/inside"), "1");
  fs::create_directory(In("f2"));
  // An empty folder at the destination still counts as taken under Never.
  EXPECT_FALSE(folder_.Rename("f1", folder_, "f2", TReplace::Never));
  EXPECT_TRUE(folder_.Rename("f1", other, "f3", TReplace::Never));
  EXPECT_EQ(ReadFile(In("other/f3/inside")), "1");
}

// Remove deletes a link without following it but refuses any folder, even an empty one.
// RemoveFolder removes only an empty folder.
TEST_F(FolderHandle, RemovesFilesLinksAndEmptyFoldersNeverFollowing) {
  fs::create_symlink(tmp_.Path() / "victim", In("link"));
  fs::create_directory(In("empty"));
  fs::create_directory(In("full"));
  WriteFile(In("full/x"), "x");
  EXPECT_TRUE(folder_.Remove("link"));
  EXPECT_FALSE(folder_.Remove("empty"));
  EXPECT_FALSE(folder_.RemoveFolder("full"));
  EXPECT_TRUE(folder_.RemoveFolder("empty"));
  EXPECT_EQ(ReadFile(tmp_.Path() / "victim"), "untouched");
  EXPECT_FALSE(fs::exists(In("link")));
  EXPECT_FALSE(fs::exists(In("empty")));
}

// A tree deeper than any path the system resolves and than the handles a process may hold, with
// folders that hold their content back and a link out of it: all of it goes, with a few handles
// open at a time, and nothing the link leads to is touched.
TEST_F(FolderHandle, RemovesATreeOfAnyDepthAndNothingOutsideIt) {
  fs::create_directory(tmp_.Path() / "outside");
  WriteFile(tmp_.Path() / "outside" / "keep", "keep");
  ASSERT_TRUE(folder_.MakeFolder("top"));
  {
    TFolderHandle level = folder_.OpenFolder("top");
    // The names "level-0" to "level-599" take 7 to 9 bytes, so with separators the deepest path is
    // about 5890 bytes, well over the 4096 limit checked later.
    for (int depth = 0; depth < 600; ++depth) {
      ASSERT_TRUE(level.MakeFolder("level-" + std::to_string(depth))) << depth;
      // Every hundredth level also gets a file, so removal meets files at several depths. The
      // handle is closed at once.
      if (depth % 100 == 0) FileClose(level.CreateFile("file"));
      level = level.OpenFolder("level-" + std::to_string(depth));
      ASSERT_TRUE(level.IsOpen()) << depth;
    }
    ASSERT_TRUE(level.MakeLink((tmp_.Path() / "outside").string(), "out"));
    // The deepest folder keeps a link to "outside" and then loses every permission bit. RemoveTree
    // succeeds only if it can still list and empty a folder with mode 0.
    ASSERT_TRUE(level.SetPermissions(0));
  }
  // "shut" is readable but not writable, so its file cannot be unlinked while that holds.
  // "level-0" above it gets no bits at all.
  fs::create_directory(In("top/level-0/shut"));
  WriteFile(In("top/level-0/shut/f"), "f");
  fs::permissions(In("top/level-0/shut"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(In("top/level-0"), fs::perms::none);
  const size_t before = OpenDescriptors();
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit few = saved;
  // The limit is only eight descriptors above what is already open, far fewer than 600 levels. So
  // RemoveTree cannot hold one handle per level. The limit is restored before the checks so they
  // can open files.
  few.rlim_cur = before + 8;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  EXPECT_TRUE(folder_.RemoveTree("top"));
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(OpenDescriptors(), before);
  // symlink_status is used so that a leftover link named "top" would still count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(In("top"))));
  EXPECT_EQ(ReadFile(tmp_.Path() / "outside" / "keep"), "keep");
}

// A name that is a link is not treated as a tree. RemoveTree fails and leaves both the link and
// what it leads to.
TEST_F(FolderHandle, RemoveTreeRemovesNoLinkNorAnythingItLeadsTo) {
  fs::create_directory(tmp_.Path() / "elsewhere");
  WriteFile(tmp_.Path() / "elsewhere" / "keep", "keep");
  fs::create_directory_symlink(tmp_.Path() / "elsewhere", In("link"));
  EXPECT_FALSE(folder_.RemoveTree("link"));
  EXPECT_TRUE(fs::is_symlink(In("link")));
  EXPECT_EQ(ReadFile(tmp_.Path() / "elsewhere" / "keep"), "keep");
}

TEST_F(FolderHandle, TellsWhatANameIsAndListsTheFolder) {
  WriteFile(In("file"), "12345");
  fs::create_directory(In("folder"));
  fs::create_symlink("nowhere", In("link"));
  // Status(name) describes the entry itself, without following links. OwnedByUser holds for a file
  // this process made.
  EXPECT_EQ(folder_.Status("file")->Kind, TFileKind::Regular);
  EXPECT_EQ(folder_.Status("file")->Size, 5u);
  EXPECT_TRUE(folder_.Status("file")->OwnedByUser);
  EXPECT_EQ(folder_.Status("folder")->Kind, TFileKind::Directory);
  EXPECT_EQ(folder_.Status("link")->Kind, TFileKind::SymbolicLink);
  EXPECT_FALSE(folder_.Status("missing"));
  EXPECT_EQ(LastFailureKind(), TFailureKind::NotFound);
  // Names yields entries in no set order, hence the sort. "." and ".." are not among them.
  auto names = *folder_.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file", "folder", "link"}));
  // Listing twice starts from the beginning again.
  EXPECT_EQ(folder_.Names()->size(), 3u);
}

TEST_F(FolderHandle, GivesTheFolderItselfItsBitsAndTimes) {
  // The set-user-ID bit is asked for too, yet only 0750 is expected back, so that bit is not kept
  // on the folder.
  EXPECT_TRUE(folder_.SetPermissions(0750 | 04000));
  EXPECT_TRUE(folder_.SetModifiedTimeUtc(1500000000));
  EXPECT_EQ(folder_.Status()->Mode & 07777, 0750u);
  EXPECT_EQ(folder_.Status()->ModifiedSeconds, 1500000000);
  fs::create_symlink("nowhere", In("link"));
  // SetLinkModifiedTimeUtc stamps the link itself. This link points nowhere, so nothing else could
  // take the time.
  EXPECT_TRUE(folder_.SetLinkModifiedTimeUtc("link", 1400000000));
  EXPECT_EQ(folder_.Status("link")->ModifiedSeconds, 1400000000);
  // A DOS date-time that names no day is refused, and said so.
  EXPECT_FALSE(
      folder_.SetModifiedTimeDos(static_cast<int32_t>((44u << 25) | (2u << 21) | (30u << 16))));
  EXPECT_TRUE(
      folder_.SetModifiedTimeDos(static_cast<int32_t>((44u << 25) | (2u << 21) | (28u << 16))));
  // The folder's time changed from the earlier UTC value, so the accepted DOS stamp was applied.
  EXPECT_NE(folder_.Status()->ModifiedSeconds, 1500000000);
}

TEST_F(FolderHandle, KnowsItsFileSystemsLimits) {
  const TNameLimits limits = folder_.NameLimits();
  // These are the usual Linux name and path limits. A 255-byte name is made, and a 256-byte one
  // fails as NameTooLong.
  EXPECT_EQ(limits.Name, 255u);
  EXPECT_EQ(limits.Path, 4096u);
  EXPECT_TRUE(folder_.MakeFolder(std::string(255, 'n')));
  EXPECT_FALSE(folder_.MakeFolder(std::string(256, 'n')));
  EXPECT_EQ(LastFailureKind(), TFailureKind::NameTooLong);
}

TEST_F(FolderHandle, OpensNoFolderThatIsNotThere) {
  // Open fails for a missing path and for a file. A default-made handle is closed, and a move
  // leaves its source closed.
  EXPECT_FALSE(TFolderHandle::Open(SystemPath(tmp_.Path() / "missing")).IsOpen());
  EXPECT_FALSE(TFolderHandle::Open(SystemPath(tmp_.Path() / "victim")).IsOpen());
  EXPECT_FALSE(TFolderHandle().IsOpen());
  TFolderHandle moved = std::move(folder_);
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_FALSE(folder_.IsOpen());
}

}  // namespace
