// Staging: a private temporary beside its final place, put there by one rename that replaces
// nothing it was not allowed to, removed on every other way out, and found again after a kill.

#include "platform/staging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_paths.h"
#include "platform/process.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Returns a folder's names sorted, so comparisons do not depend on directory order.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The number of a process that has just ended: nothing runs under it now.
int64_t EndedProcess() {
  // The child is reaped at once, so its number belongs to no process, not even a zombie. Sweeps
  // then treat leftovers carrying it as from a run that is gone.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class Staging : public testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder itself is the parent in which staging entries are made, beside a
    // "victim" file.
    parent_ = TFolderHandle::Open(FromOsPath(tmp_.Path().string()));
    ASSERT_TRUE(parent_.IsOpen());
    WriteFile(tmp_.Path() / "victim", "untouched");
  }

  TempDir tmp_;
  TFolderHandle parent_;
};

TEST_F(Staging, FolderIsHiddenPrivateAndNamedForItsTarget) {
  // The mask is cleared only around construction, so the 0700 checked below comes from staging
  // itself.
  const mode_t mask = ::umask(0);
  TStagingFolder staging(parent_, "资料");
  ::umask(mask);
  ASSERT_TRUE(staging.Made());
  // The name is "." plus target, ".restoring-", process id, "-" and six characters; for process
  // 4321 it starts ".资料.restoring-4321-".
  const std::string prefix = ".资料.restoring-" + std::to_string(CurrentProcessId()) + "-";
  EXPECT_EQ(staging.Name().substr(0, prefix.size()), prefix);
  EXPECT_EQ(staging.Name().size(), prefix.size() + 6);
  EXPECT_EQ(fs::status(tmp_.Path() / staging.Name()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(staging.Folder().IsOpen());
}

TEST_F(Staging, CommitGivesTheFolderItsNameAndKeepsIt) {
  {
    TStagingFolder staging(parent_, "资料");
    ASSERT_TRUE(staging.Made());
    const THandle file = staging.Folder().CreateFile("a.txt");
    FileWrite(file, "a", 1);
    FileClose(file);
    // After a successful Commit, leaving scope keeps the folder under the target name.
    EXPECT_TRUE(staging.Commit());
  }
  EXPECT_EQ(NamesIn(tmp_.Path()), (std::vector<std::string>{"victim", "资料"}));
  EXPECT_EQ(ReadFile(tmp_.Path() / "资料" / "a.txt"), "a");
}

// Whatever took the name meanwhile (a folder, a file, a link to a file or to nowhere) stays as
// it was, and the staging folder goes with everything in it, a read-only folder included.
TEST_F(Staging, CommitNeverReplacesAndTheFolderGoesAway) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  const fs::path victim = tmp_.Path() / "victim";
  const Case cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"file", [](const fs::path& p) { WriteFile(p, "theirs"); }},
      {"link", [&](const fs::path& p) { fs::create_symlink(victim, p); }},
      {"dangling link", [&](const fs::path& p) { fs::create_symlink(tmp_.Path() / "nope", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = tmp_.Path() / "资料";
    {
      TStagingFolder staging(parent_, "资料");
      ASSERT_TRUE(staging.Made());
      ASSERT_TRUE(staging.Folder().MakeFolder("sub"));
      const THandle file = staging.Folder().OpenFolder("sub").CreateFile("secret");
      FileWrite(file, "plain", 5);
      FileClose(file);
      // Both folders become read-only, so cleanup must regain write access before it can empty and
      // remove them.
      staging.Folder().OpenFolder("sub").SetPermissions(0500);
      staging.Folder().SetPermissions(0500);
      // The name is taken only after staging was made, so the collision is met at Commit and not
      // earlier.
      c.plant(target);
      EXPECT_FALSE(staging.Commit());
      EXPECT_EQ(LastFailureKind(), TFailureKind::NameTaken);
    }
    // Only the planted entry and "victim" remain, so the staging folder left with its contents.
    EXPECT_EQ(NamesIn(tmp_.Path()), (std::vector<std::string>{"victim", "资料"}));
    EXPECT_EQ(ReadFile(victim), "untouched");
    EXPECT_FALSE(fs::exists(tmp_.Path() / "nope"));
    // Clears the planted entry for the next case; remove_all removes a link, not what it leads to.
    fs::remove_all(target);
  }
}

// Discard removes the staging folder and its link "out" without following it. A Commit after
// Discard fails.
TEST_F(Staging, DiscardRemovesEverythingAndOnlyThat) {
  fs::create_directory(tmp_.Path() / "elsewhere");
  WriteFile(tmp_.Path() / "elsewhere" / "keep", "keep");
  TStagingFolder staging(parent_, "资料");
  ASSERT_TRUE(staging.Made());
  ASSERT_TRUE(staging.Folder().MakeLink((tmp_.Path() / "elsewhere").string(), "out"));
  EXPECT_TRUE(staging.Discard());
  EXPECT_EQ(NamesIn(tmp_.Path()), (std::vector<std::string>{"elsewhere", "victim"}));
  EXPECT_EQ(ReadFile(tmp_.Path() / "elsewhere" / "keep"), "keep");
  EXPECT_FALSE(staging.Commit());
}

// Only leftovers of runs that are gone, made for this target, folders of this user, go.
TEST_F(Staging, SweepRemovesOnlyOurStaleStagingFolders) {
  const std::string ended = std::to_string(EndedProcess());
  // The test's parent process is alive throughout, so its id stands for a run that goes on.
  const std::string running = std::to_string(::getppid());
  const fs::path base = tmp_.Path();
  for (const std::string& name :
       {".资料.restoring-" + ended + "-abc123", ".资料.restoring-" + ended + "-XyZ789"}) {
    // Both stale folders hold a read-only subfolder with a file, so the sweep must regain access
    // to empty them. They are the only two removed, hence the count of 2.
    fs::create_directories(base / name / "sub");
    WriteFile(base / name / "sub" / "half", "half");
    fs::permissions(base / name / "sub", fs::perms::owner_read | fs::perms::owner_exec);
  }
  const std::vector<std::string> kept = {
      ".资料.restoring-" + running + "-abc123",  // its run goes on
      ".其他.restoring-" + ended + "-abc123",    // another folder's
      ".资料.restoring-" + ended + "-abc12",     // not a name staging makes
      ".资料.restoring-" + ended + "-abc12!",    // nor this
      ".资料.restoring--abc123",                 // nor this
      "资料.restoring-" + ended + "-abc123",     // not hidden
  };
  for (const std::string& name : kept) fs::create_directory(base / name);
  const std::string link = ".资料.restoring-" + ended + "-link00";
  // A link and a file with stale-looking names are left, since only folders are swept.
  fs::create_symlink(base / "victim", base / link);
  const std::string file = ".资料.restoring-" + ended + "-file00";
  WriteFile(base / file, "a file");
  EXPECT_EQ(TStagingFolder::SweepStale(parent_, "资料"), 2);
  std::vector<std::string> expected = kept;
  expected.push_back(link);
  expected.push_back(file);
  expected.push_back("victim");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(base), expected);
  EXPECT_EQ(ReadFile(base / "victim"), "untouched");
}

TEST_F(Staging, LongTargetsGetAShortenedNameCutBetweenCharacters) {
  // The target is 99 ASCII bytes plus four three-byte characters, 111 bytes in all. The expected
  // prefix keeps the 99 ASCII bytes and no part of a multi-byte character.
  const std::string target = std::string(99, 'x') + "资料资料";
  TStagingFolder staging(parent_, target);
  ASSERT_TRUE(staging.Made());
  EXPECT_EQ(staging.Name().substr(0, 101), "." + std::string(99, 'x') + ".");
  staging.Discard();
  // Its leftovers are still recognised as the target's.
  const std::string left = staging.Name().substr(0, staging.Name().rfind('.')) + ".restoring-" +
                           std::to_string(EndedProcess()) + "-aaaaaa";
  fs::create_directory(tmp_.Path() / left);
  EXPECT_EQ(TStagingFolder::SweepStale(parent_, target), 1);
}

TEST_F(Staging, FileIsPrivateUntilCommittedAndGoesAwayOtherwise) {
  WriteFile(tmp_.Path() / "a.txt", "old");
  {
    // The temporary is ".a.txt.part-" plus the process id, "-" and a suffix, made 0600 beside
    // "a.txt". Commit with Never fails since "a.txt" exists, and leaving scope removes the
    // temporary.
    TStagedFile staged(parent_, "a.txt");
    ASSERT_NE(staged.Handle(), kInvalidHandle);
    EXPECT_EQ(fs::status(tmp_.Path() / staged.TemporaryName()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string prefix = ".a.txt.part-" + std::to_string(CurrentProcessId()) + "-";
    EXPECT_EQ(staged.TemporaryName().substr(0, prefix.size()), prefix);
    FileWrite(staged.Handle(), "new", 3);
    FileClose(staged.Handle());
    EXPECT_FALSE(staged.Commit(TReplace::Never));
  }
  EXPECT_EQ(NamesIn(tmp_.Path()), (std::vector<std::string>{"a.txt", "victim"}));
  EXPECT_EQ(ReadFile(tmp_.Path() / "a.txt"), "old");
  {
    TStagedFile staged(parent_, "a.txt");
    FileWrite(staged.Handle(), "new", 3);
    FileClose(staged.Handle());
    EXPECT_TRUE(staged.Commit(TReplace::Allowed));
  }
  // Still two names, so the committed rename replaced "a.txt" and left no temporary behind.
  EXPECT_EQ(NamesIn(tmp_.Path()), (std::vector<std::string>{"a.txt", "victim"}));
  EXPECT_EQ(ReadFile(tmp_.Path() / "a.txt"), "new");
}

TEST_F(Staging, ReplacingALinkNeverWritesWhereItLeads) {
  fs::create_symlink(tmp_.Path() / "victim", tmp_.Path() / "a.txt");
  TStagedFile staged(parent_, "a.txt");
  FileWrite(staged.Handle(), "new", 3);
  FileClose(staged.Handle());
  EXPECT_TRUE(staged.Commit(TReplace::Allowed));
  // Allowed replaces the link entry with the staged file, so "victim" is never written.
  EXPECT_FALSE(fs::is_symlink(tmp_.Path() / "a.txt"));
  EXPECT_EQ(ReadFile(tmp_.Path() / "victim"), "untouched");
}

TEST_F(Staging, SweepRemovesOnlyOurStaleFiles) {
  const std::string ended = std::to_string(EndedProcess());
  WriteFile(tmp_.Path() / (".a.txt.part-" + ended + "-abcdef"), "half");
  // The target ".b.part-1" already holds ".part-", yet its leftover is recognised. So matching
  // works from the end of the name.
  WriteFile(tmp_.Path() / (".b.part-1.part-" + ended + "-abcdef"), "half");
  const std::vector<std::string> kept = {
      ".a.txt.part-" + std::to_string(::getppid()) + "-abcdef",
      "a.txt.part-" + ended + "-abcdef",
      ".a.txt.part-" + ended + "-abcde",
  };
  for (const std::string& name : kept) WriteFile(tmp_.Path() / name, "x");
  fs::create_directory(tmp_.Path() / (".d.part-" + ended + "-abcdef"));
  EXPECT_EQ(TStagedFile::SweepStale(parent_), 2);
  // The kept names stay, plus "victim" and the folder, since only files are swept.
  EXPECT_EQ(NamesIn(tmp_.Path()).size(), kept.size() + 2);
}

}  // namespace
