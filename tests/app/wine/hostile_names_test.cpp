// folder-decrypt.exe under wine with a copy whose entry names try to leave the folder or name
// what Windows does not take as a file: climbing out ("..\..\x", "../x"), a drive or a share
// ("C:\x", "\\server\share\x"), a stream ("a:b"), devices ("CON", "NUL.txt") and names the
// system would cut (a trailing dot or blank). Each lands under a plain name inside the folder
// the copy restores, those outside the archive's top folder too; nothing appears beside the
// copy, above it, nor at the root of the system drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/app/wine/wine_program.h"
#include "tests/previous_packer.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PreviousPackerEntry;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using wine_testing::TWineProgram;

constexpr int kDecryptX = 113, kDecryptY = 73;
constexpr uint32_t kTime = 0x5A215C00;  // 2025-01-01 11:32:00

struct THostileName {
  const char* Stored;    // the entry's name in the archive
  const char* Restored;  // where its content lands, relative to the copy's folder
};

const THostileName kNames[] = {
    {"资料/说明.txt", "资料/说明.txt"},
    {"资料/..\\..\\up1.txt", "资料/up1.txt"},
    {"资料/../../up2.txt", "资料/up2.txt"},
    // The top folder is the restored folder itself: what follows it is a name of its own, a
    // drive at its start dropped with it.
    {"资料/C:\\drive1.txt", "资料/drive1.txt"},
    {"资料/\\\\server\\share\\unc.txt", "资料/server/share/unc.txt"},
    // ":" ends a stored name's folder part as "\" does: "a:" is a drive, and dropped.
    {"资料/a:b", "资料/b"},
    {"资料/CON", "资料/_CON"},
    {"资料/NUL.txt", "资料/_NUL.txt"},
    {"资料/com1.log", "资料/_com1.log"},
    {"资料/dot.", "资料/dot_"},
    {"资料/space ", "资料/space_"},
    {"资料/what?.txt", "资料/what_.txt"},
    {"../up3.txt", "资料/up3.txt"},
    {"..\\up4.txt", "资料/up4.txt"},
    // A drive at the start of a name is dropped with it.
    {"C:\\drive2.txt", "资料/drive2.txt"},
    {"C:drive3.txt", "资料/drive3.txt"},
    {"/abs.txt", "资料/abs.txt"},
};

std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(WindowsHostileNames, AreMappedInsideAndNothingIsWrittenOutside) {
  ASSERT_FALSE(wine_testing::SessionDisplay().empty()) << "the wine session is not running";
  TempDir dir;
  const fs::path run = dir.Path() / "a" / "b" / "run";
  fs::create_directories(run);
  std::vector<PreviousPackerEntry> entries = {{"资料/", "", 040755, kTime}};
  for (const THostileName& name : kNames)
    entries.push_back({name.Stored, std::string("content of ") + name.Stored, 0100644, kTime});
  const std::string program = ReadFile(ZR_FOLDER_DECRYPT_EXE);
  WriteFile(run / "资料.exe", testing_support::PreviousPackerCopy(program, entries, "pass word"));
  const fs::path driveC = fs::path(ZR_WINE_SESSION) / "prefix" / "drive_c";
  const std::set<std::string> driveCBefore = NamesIn(driveC);

  TWineProgram copy;
  const std::string window = copy.Start((run / "资料.exe").string(), {"解密"});
  ASSERT_FALSE(window.empty()) << "the window did not open";
  TWineProgram::Type(window, "pass word");
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(copy.AnswerBox(), "提示");
  EXPECT_EQ(copy.ExitCode(), 0);

  std::set<std::string> expected = {"资料.exe"};
  for (const THostileName& name : kNames) {
    SCOPED_TRACE(name.Stored);
    expected.insert(name.Restored);
    const fs::path restored = run / name.Restored;
    EXPECT_EQ(fs::is_regular_file(restored) ? ReadFile(restored) : "<missing>",
              std::string("content of ") + name.Stored);
  }
  EXPECT_EQ(FilesBelow(run), expected);
  // Above the copy's folder and at the drive's root, nothing new.
  EXPECT_EQ(NamesIn(run.parent_path()), std::set<std::string>{"run"});
  EXPECT_EQ(NamesIn(dir.Path() / "a"), std::set<std::string>{"b"});
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{"a"});
  EXPECT_EQ(NamesIn(driveC), driveCBefore);
}

}  // namespace
