// The folder handle and staging on Windows, run under wine: names Windows would not hold as
// they stand are refused before anything is made, nothing is made over anything, renames
// replace nothing unless allowed, trees past the 260-character limit go whole, and staging is
// committed, discarded and swept as on Linux.

#include "platform/folder_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "platform/process.h"
#include "platform/staging.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"
#include "tests/platform/win32/scratch_folder.h"

namespace {

using win32_testing::Read;
using win32_testing::ScratchFolder;
using win32_testing::Write;

// Sorting makes comparisons independent of listing order; an empty optional fails the test and
// counts as no names.
std::vector<std::string> Sorted(std::optional<std::vector<std::string>> names) {
  EXPECT_TRUE(names.has_value());
  std::vector<std::string> sorted = names.value_or(std::vector<std::string>{});
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// The number of a process that has just ended: cmd run to its end.
int64_t EndedProcess() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line, so it is held in a writable wstring.
  std::wstring line = L"cmd.exe /c exit 0";
  // Returns 0 when cmd cannot start, which callers assert against.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process))
    return 0;
  // The id is read only after the wait, so it names a process that has ended.
  WaitForSingleObject(process.hProcess, INFINITE);
  const int64_t id = process.dwProcessId;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return id;
}

// Each test gets a fresh ScratchFolder; being declared first, it exists before SetUp opens folder_
// on it.
class Win32Folder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = TFolderHandle::Open(scratch_.Path());
    ASSERT_TRUE(folder_.IsOpen()) << LastErrorText();
  }
  ScratchFolder scratch_;
  TFolderHandle folder_;
};

TEST_F(Win32Folder, RefusesNamesWindowsWouldNotHoldAsTheyStand) {
  // A stream, a drive, a device with or without an extension, names the system would cut.
  for (const char* name : {"", ".", "..", "a\\b", "a/b", "..\\x", "C:", "C:\\x", "a:b", "CON",
                           "nul.txt", "com1", "trailing.", "trailing ", "what?", "a*"}) {
    SCOPED_TRACE(name);
    // Every call that takes a name must refuse each bad one: IsSingleName, CreateFile, MakeFolder,
    // OpenFolder and Status.
    EXPECT_FALSE(IsSingleName(name));
    const THandle file = folder_.CreateFile(name);
    EXPECT_EQ(file, kInvalidHandle);
    // Closes a handle that was opened anyway, so the failed check leaves nothing open.
    if (file != kInvalidHandle) FileClose(file);
    EXPECT_FALSE(folder_.MakeFolder(name));
    EXPECT_FALSE(folder_.OpenFolder(name).IsOpen());
    EXPECT_FALSE(folder_.Status(name).has_value());
  }
  EXPECT_EQ(Sorted(folder_.Names()), std::vector<std::string>{}) << "nothing was made";
  // A name with non-ASCII characters and a space is accepted.
  const THandle plain = folder_.CreateFile("资料 1.txt");
  ASSERT_NE(plain, kInvalidHandle) << LastErrorText();
  FileClose(plain);
  EXPECT_EQ(Sorted(folder_.Names()), std::vector<std::string>{"资料 1.txt"});
}

TEST_F(Win32Folder, NeverCreatesOverAnythingThere) {
  Write(scratch_ / "taken", "earlier");
  ASSERT_TRUE(folder_.MakeFolder("folder"));
  for (const char* name : {"taken", "folder"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(folder_.CreateFile(name), kInvalidHandle);
    // Whether a file or a folder holds the name, CreateFile and MakeFolder both fail with
    // NameTaken.
    EXPECT_EQ(LastFailureKind(), TFailureKind::NameTaken);
    EXPECT_FALSE(folder_.MakeFolder(name));
    EXPECT_EQ(LastFailureKind(), TFailureKind::NameTaken);
  }
  EXPECT_EQ(Read(scratch_ / "taken"), "earlier");
  // What is made is new, open for writing, and reads back; its status is ours.
  const THandle file = folder_.CreateFile("新");
  ASSERT_NE(file, kInvalidHandle);
  EXPECT_EQ(FileWrite(file, "data", 4), 4);
  FileClose(file);
  const std::optional<TFileStatus> status = folder_.Status("新");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->Kind, TFileKind::Regular);
  EXPECT_EQ(status->Size, 4u);
  // OwnedByUser is expected true for a file this process created.
  EXPECT_TRUE(status->OwnedByUser);
  EXPECT_EQ(folder_.Status("folder")->Kind, TFileKind::Directory);
  EXPECT_FALSE(folder_.Status("missing").has_value());
  // A folder does not open as a file, nor a file as a folder.
  EXPECT_EQ(folder_.OpenFile("folder"), kInvalidHandle);
  EXPECT_FALSE(folder_.OpenFolder("新").IsOpen());
  const THandle read = folder_.OpenFile("新");
  ASSERT_NE(read, kInvalidHandle);
  FileClose(read);
}

TEST_F(Win32Folder, RenamesWithoutReplacingUnlessAllowed) {
  Write(scratch_ / "a", "A");
  Write(scratch_ / "b", "B");
  ASSERT_TRUE(folder_.MakeFolder("d1"));
  ASSERT_TRUE(folder_.MakeFolder("d2"));
  Write(scratch_ / "d2\\inside", "kept");
  struct TCase {
    const char* From;
    const char* To;
    TReplace Replace;
  };
  // Each refused: the new name is taken (by a file, or a folder that never gets replaced).
  for (const TCase& c :
       {TCase{"a", "b", TReplace::Never}, TCase{"d1", "d2", TReplace::Never},
        TCase{"d1", "d2", TReplace::Allowed}, TCase{"a", "d2", TReplace::Allowed}}) {
    SCOPED_TRACE(std::string(c.From) + " -> " + c.To);
    EXPECT_FALSE(folder_.Rename(c.From, folder_, c.To, c.Replace));
  }
  EXPECT_EQ(Read(scratch_ / "a"), "A");
  EXPECT_EQ(Read(scratch_ / "b"), "B");
  EXPECT_EQ(Read(scratch_ / "d2\\inside"), "kept");
  // Allowed, a file replaces a file in one step; a free name is taken into another folder.
  EXPECT_TRUE(folder_.Rename("a", folder_, "b", TReplace::Allowed)) << LastErrorText();
  EXPECT_EQ(Read(scratch_ / "b"), "A");
  EXPECT_FALSE(folder_.Status("a").has_value());
  const TFolderHandle d1 = folder_.OpenFolder("d1");
  ASSERT_TRUE(d1.IsOpen());
  // Rename takes the destination folder's handle, moving b into d1 under a free name.
  EXPECT_TRUE(folder_.Rename("b", d1, "moved", TReplace::Never));
  EXPECT_EQ(Read(scratch_ / "d1\\moved"), "A");
}

TEST_F(Win32Folder, RemovesATreePastThePathLimitAndNothingBesideIt) {
  Write(scratch_ / "beside", "stays");
  ASSERT_TRUE(folder_.MakeFolder("tree"));
  // Forty levels of 20 characters: far past MAX_PATH, made one name at a time.
  TFolderHandle level = folder_.OpenFolder("tree");
  std::string path = scratch_ / "tree";
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(level.IsOpen()) << i << ": " << LastErrorText();
    // Level 0's name is 3 + 1 + 16 = 20 bytes and later ones 21, so forty levels with their
    // separators add 870 bytes, past the asserted 700.
    const std::string name = "层" + std::to_string(i) + std::string(16, 'x');
    const THandle file = level.CreateFile("file");
    ASSERT_NE(file, kInvalidHandle) << i << ": " << LastErrorText();
    FileClose(file);
    ASSERT_TRUE(level.MakeFolder(name)) << i << ": " << LastErrorText();
    // Each level is opened from its parent by a single name, so no long path is handed to the
    // system; every level also keeps a file named file.
    level = level.OpenFolder(name);
    path += "\\" + name;
  }
  ASSERT_GT(path.size(), 700u);
  EXPECT_EQ(level.Path(), path);
  const THandle last = level.CreateFile("read-only");
  ASSERT_NE(last, kInvalidHandle);
  FileClose(last);
  ASSERT_TRUE(SetFileAttributesW((L"\\\\?\\" + WideText(path) + L"\\read-only").c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  // The deepest level's handle is replaced with an empty one before the tree is removed.
  level = TFolderHandle();
  // Remove takes only non-folders, RemoveFolder only empty folders and RemoveTree only folders;
  // these calls test each from both sides.
  EXPECT_FALSE(folder_.Remove("tree")) << "a folder is no file";
  EXPECT_FALSE(folder_.RemoveFolder("tree")) << "not empty";
  EXPECT_TRUE(folder_.RemoveTree("tree")) << LastErrorText();
  EXPECT_EQ(Sorted(folder_.Names()), std::vector<std::string>{"beside"});
  EXPECT_FALSE(folder_.RemoveTree("beside")) << "a file is no tree";
  EXPECT_TRUE(folder_.Remove("beside"));
}

TEST_F(Win32Folder, KnowsItselfItsParentAndItsTimes) {
  ASSERT_TRUE(folder_.MakeFolder("child"));
  const TFolderHandle child = folder_.OpenFolder("child");
  ASSERT_TRUE(child.IsOpen());
  // Id identifies the folder itself: opening by name or by path gives equal ids, while parent and
  // child differ.
  EXPECT_EQ(child.Id(), TFolderHandle::Open(scratch_ / "child").Id());
  EXPECT_FALSE(child.Id() == folder_.Id());
  EXPECT_EQ(child.OpenParent().Id(), folder_.Id());
  const TFolderHandle root = TFolderHandle::Open("C:\\");
  ASSERT_TRUE(root.IsOpen());
  EXPECT_EQ(root.OpenParent().Id(), root.Id()) << "the root is its own parent";
  EXPECT_EQ(child.Path(), scratch_ / "child");
  // NameLimits reports at least 255 for a single name.
  EXPECT_GE(child.NameLimits().Name, 255u);
  ASSERT_TRUE(child.SetModifiedTimeUtc(1500000000)) << LastErrorText();
  EXPECT_EQ(child.Status()->ModifiedSeconds, 1500000000);
  EXPECT_EQ(child.Status()->Kind, TFileKind::Directory);
  EXPECT_TRUE(child.Status()->OwnedByUser);
  EXPECT_FALSE(TFolderHandle::Open(scratch_ / "missing").IsOpen());
  EXPECT_FALSE(folder_.MakeLink("target", "link")) << "links are not made on Windows";
}

TEST_F(Win32Folder, OpensNothingThroughALink) {
  ASSERT_TRUE(folder_.MakeFolder("real"));
  const std::wstring link = L"\\\\?\\" + WideText(scratch_ / "link");
  const std::wstring real = L"\\\\?\\" + WideText(scratch_ / "real");
  // Wine answers yes and makes nothing: the link is looked for, not taken on trust.
  if (!CreateSymbolicLinkW(link.c_str(), real.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "this system makes no folder link (symbolic link or junction) here";
  // OpenFolder will not pass through the link and reports ThroughLink; CreateFile over it fails as
  // well.
  EXPECT_FALSE(folder_.OpenFolder("link").IsOpen());
  EXPECT_EQ(LastFailureKind(), TFailureKind::ThroughLink);
  EXPECT_EQ(folder_.CreateFile("link"), kInvalidHandle);
  // Status describes the link itself, not its target.
  EXPECT_EQ(folder_.Status("link")->Kind, TFileKind::SymbolicLink);
  // RemoveTree will not follow the link, while Remove deletes the link alone.
  EXPECT_FALSE(folder_.RemoveTree("link"));
  EXPECT_TRUE(folder_.Remove("link"));
  EXPECT_TRUE(folder_.Status("real").has_value()) << "only the link went";
}

TEST(Win32Process, TellsARunningProcessFromAnEndedOne) {
  // The current process runs; a finished process and id 0 do not.
  EXPECT_TRUE(ProcessRuns(CurrentProcessId()));
  const int64_t ended = EndedProcess();
  ASSERT_GT(ended, 0) << "cmd did not run";
  EXPECT_FALSE(ProcessRuns(ended));
  EXPECT_FALSE(ProcessRuns(0));
}

TEST_F(Win32Folder, StagingCommitsOnceDiscardsAndSweeps) {
  ASSERT_TRUE(folder_.MakeFolder("资料"));
  Write(scratch_ / "资料\\old", "the earlier folder");
  {
    // Staging under an existing folder's name is made, but Commit refuses because the target
    // exists; leaving scope removes the staging folder without touching the old one.
    TStagingFolder staging(folder_, "资料");
    ASSERT_TRUE(staging.Made()) << LastErrorText();
    const THandle file = staging.Folder().CreateFile("new");
    ASSERT_NE(file, kInvalidHandle);
    FileClose(file);
    EXPECT_FALSE(staging.Commit()) << "the target is there";
    EXPECT_EQ(LastFailureKind(), TFailureKind::NameTaken);
  }
  EXPECT_EQ(Read(scratch_ / "资料\\old"), "the earlier folder");
  EXPECT_EQ(Sorted(folder_.Names()), std::vector<std::string>{"资料"}) << "the staging went";
  {
    TStagingFolder staging(folder_, "新资料");
    ASSERT_TRUE(staging.Made());
    TStagedFile part(staging.Folder(), "说明.txt");
    ASSERT_NE(part.Handle(), kInvalidHandle);
    EXPECT_EQ(FileWrite(part.Handle(), "text", 4), 4);
    FileClose(part.Handle());
    // The staged file is committed inside the staging folder first; the staging folder is then
    // committed under its final name.
    EXPECT_TRUE(part.Commit(TReplace::Never));
    EXPECT_TRUE(staging.Commit()) << LastErrorText();
  }
  EXPECT_EQ(Read(scratch_ / "新资料\\说明.txt"), "text");
  // Leftovers of a run that ended are swept; ours and other names stay.
  const int64_t ended = EndedProcess();
  ASSERT_GT(ended, 0);
  // Staging names take the form .name.restoring-pid-suffix; the stale one carries the ended
  // process's id and the live one ours.
  const std::string stale = ".资料.restoring-" + std::to_string(ended) + "-abcDEF";
  const std::string live = ".资料.restoring-" + std::to_string(CurrentProcessId()) + "-abcDEF";
  ASSERT_TRUE(folder_.MakeFolder(stale));
  ASSERT_TRUE(folder_.MakeFolder(live));
  Write(scratch_ / (stale + "\\part"), "partial");
  // SweepStale returns the count it removed: only the stale folder, content included, goes.
  EXPECT_EQ(TStagingFolder::SweepStale(folder_, "资料"), 1);
  EXPECT_EQ(Sorted(folder_.Names()), (std::vector<std::string>{live, "新资料", "资料"}));
}

}  // namespace
