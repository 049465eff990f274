// folder-decrypt.exe as built, and as a person uses it under wine: a folder packed on Linux
// with `folder-encrypt --for windows`, the copy started in the tests' wine session, the
// password typed and 解密 clicked with xdotool, the box answered. What is left on disk is
// compared with the original, contents and modification times.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/app/wine/pe_imports.h"
#include "tests/app/wine/sample_folder.h"
#include "tests/app/wine/wine_program.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::WriteFile;
using wine_testing::MakeFolder;
using wine_testing::Snapshot;
using wine_testing::TTree;
using wine_testing::TWineProgram;

// Where Click aims, in the decrypt window's client area: 解密 at 113,73 and the closing button at
// 178,73, on the same row.
constexpr int kDecryptX = 113, kDecryptY = 73, kCloseX = 178, kCloseY = 73;

// ImportedLibraries gives an empty list when objdump cannot read the file, so the loop alone would
// pass on an unreadable file; the empty check below fails that case. The size cap is 600 × 1024 =
// 614400 bytes.
TEST(BuiltWindowsProgram, IsSmallImportsOnlySystemLibrariesAndCarriesNothing) {
  const fs::path exe = ZR_FOLDER_DECRYPT_EXE;
  ASSERT_TRUE(fs::is_regular_file(exe));
  EXPECT_LE(fs::file_size(exe), 600u * 1024) << "folder-decrypt.exe grew past 600 KB";
  const std::vector<std::string> imports = wine_testing::ImportedLibraries(exe);
  for (const std::string& name : imports)
    EXPECT_TRUE(wine_testing::IsSystemLibrary(name)) << "imports " << name;
  EXPECT_FALSE(imports.empty());
  // Nothing appended: its trailer reads 0.
  EXPECT_EQ(ReadFile(exe).substr(fs::file_size(exe) - 4), std::string(4, '\0'));
}

// Each test gets a fresh folder, packed with the Linux folder-encrypt for Windows into run/, apart
// from src/. That way the folder the copy restores beside itself (restored_) can never be the
// original.
class WindowsRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs without the session's display.
    ASSERT_FALSE(wine_testing::SessionDisplay().empty()) << "the wine session is not running";
    MakeFolder(original_);
    fs::create_directories(packed_.parent_path());
    const testing_support::RunResult packing =
        RunShell(Quote(ZR_FOLDER_ENCRYPT) + " --for windows " + Quote(original_.string()) +
                 " -p 'pass word' -o " + Quote(packed_.string()));
    ASSERT_EQ(packing.exitCode, 0) << packing.err;
  }
  // Starts the copy with no arguments and waits up to FindWindow's default patience for a window
  // captioned 解密. It returns the window id, or an empty string.
  std::string Start() { return program_.Start(packed_.string(), {"解密"}); }

  TempDir dir_;
  fs::path original_ = dir_.Path() / "src" / "资料";
  fs::path packed_ = dir_.Path() / "run" / "资料.exe";
  fs::path restored_ = dir_.Path() / "run" / "资料";
  // It is declared last, so it is destroyed first, and a copy still running is stopped before dir_
  // is destroyed.
  TWineProgram program_;
};

TEST_F(WindowsRestore, RightPasswordRestoresTheFolderWithItsTimesAndEnds) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open";
  TWineProgram::Type(window, "pass word");
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(program_.AnswerBox(), "提示");
  EXPECT_EQ(program_.ExitCode(), 0);
  ASSERT_TRUE(fs::is_directory(restored_));
  EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
  // Everything in run/ other than the restored folder must be the copy alone, so no temporary file
  // is left behind.
  std::vector<std::string> beside;
  for (const auto& item : fs::directory_iterator(restored_.parent_path()))
    if (item.path() != restored_) beside.push_back(item.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"资料.exe"})
      << "nothing but the folder is left beside the copy";
}

TEST_F(WindowsRestore, WrongPasswordShowsTheErrorBoxAndLeavesNothing) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open";
  // "pass words" differs from the packing password by one trailing letter.
  TWineProgram::Type(window, "pass words");
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(program_.AnswerBox(), "错误");
  // The program still ends by itself with 0 once the error box is answered.
  EXPECT_EQ(program_.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(restored_));
}

TEST_F(WindowsRestore, ExistingFolderIsRefusedUntouched) {
  fs::create_directories(restored_);
  WriteFile(restored_ / "mine.txt", "keep me");
  // The snapshot holds mine.txt's content and time, so equality afterwards shows nothing was
  // added, removed or rewritten.
  const TTree before = Snapshot(restored_);
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open";
  TWineProgram::Type(window, "pass word");
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(program_.AnswerBox(), "错误");
  EXPECT_EQ(program_.ExitCode(), 0);
  EXPECT_EQ(Snapshot(restored_), before);
}

TEST_F(WindowsRestore, EmptyPasswordAsksAgainAndCloseEndsWithoutTouchingAnything) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open";
  // Nothing is typed, so 解密 is clicked with an empty field.
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(program_.AnswerBox(), "提示");
  // The box gone, the window takes clicks again.
  for (int i = 0; i < 100 && !program_.FindWindow({"提示"}, 1).empty(); ++i) usleep(100000);
  // ExitCode(5) waits about half a second; -1 means the program is still running.
  EXPECT_EQ(program_.ExitCode(5), -1) << "the empty password ended the program";
  TWineProgram::Click(window, kCloseX, kCloseY);
  EXPECT_EQ(program_.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(restored_));
}

}  // namespace
