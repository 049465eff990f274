// folder-decrypt.exe as built, and as a person uses it under wine: a folder packed on Linux
// with `folder-encrypt --for windows`, the copy started in the tests' wine session, the
// password typed and 解密 clicked with xdotool, the box answered. What is left on disk is
// compared with the original, contents and modification times.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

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
using wine_testing::TWineProgram;

constexpr int kDecryptX = 113, kDecryptY = 73, kCloseX = 178, kCloseY = 73;

TEST(BuiltWindowsProgram, IsSmallImportsOnlySystemLibrariesAndCarriesNothing) {
  const fs::path exe = ZR_FOLDER_DECRYPT_EXE;
  ASSERT_TRUE(fs::is_regular_file(exe));
  EXPECT_LE(fs::file_size(exe), 600u * 1024) << "folder-decrypt.exe grew past 600 KB";
  const testing_support::RunResult dump = RunShell("x86_64-w64-mingw32-objdump -p " + Quote(exe));
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  // Libraries every Windows since 7 has in its system folder.
  const std::set<std::string> system = {"advapi32.dll", "bcrypt.dll", "comctl32.dll",
                                        "gdi32.dll",    "kernel32.dll", "msvcrt.dll",
                                        "shell32.dll",  "user32.dll"};
  size_t at = 0;
  int imports = 0;
  while ((at = dump.out.find("DLL Name: ", at)) != std::string::npos) {
    at += 10;
    std::string name = dump.out.substr(at, dump.out.find('\n', at) - at);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(system.count(name), 1u) << "imports " << name;
    ++imports;
  }
  EXPECT_GT(imports, 0) << dump.out;
  // Nothing appended: its trailer reads 0.
  EXPECT_EQ(ReadFile(exe).substr(fs::file_size(exe) - 4), std::string(4, '\0'));
}

// Relative path -> kind, bytes and modification time (seconds).
using TTree = std::map<std::string, std::string>;

TTree Snapshot(const fs::path& root) {
  TTree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    stat(entry.path().c_str(), &info);
    const std::string key = fs::relative(entry.path(), root).string();
    const std::string time = std::to_string(info.st_mtime);
    tree[key] = entry.is_directory() ? "dir " + time : "file " + time + " " + ReadFile(entry.path());
  }
  return tree;
}

void SetTime(const fs::path& path, int64_t seconds) {
  const auto since = std::chrono::seconds(seconds) -
                     std::chrono::duration_cast<std::chrono::seconds>(
                         fs::file_time_type::clock::now().time_since_epoch() -
                         std::chrono::system_clock::now().time_since_epoch());
  fs::last_write_time(path, fs::file_time_type(since));
}

// Chinese names, folders in folders, an empty folder and a 5 MB file, each with a time of
// its own.
void MakeFolder(const fs::path& folder) {
  fs::create_directories(folder / "照片" / "二〇二四");
  fs::create_directories(folder / "空的文件夹");
  WriteFile(folder / "说明.txt", "这是一个测试文件夹。\n");
  WriteFile(folder / "照片" / "目录.txt", "相册\n");
  WriteFile(folder / "照片" / "二〇二四" / "春节.txt", "新年快乐\n");
  std::string big(5 * 1024 * 1024, '\0');
  uint32_t x = 2463534242u;
  for (char& c : big) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x % 7 == 0 ? x >> 8 : 'a' + x % 3);  // compressible, not trivially
  }
  WriteFile(folder / "大文件.bin", big);
  int64_t time = 1600000000;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  // Deepest first, so a folder's time is set after its content's.
  std::sort(paths.rbegin(), paths.rend());
  for (const fs::path& path : paths) SetTime(path, time += 86400 + 3);
}

class WindowsRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(wine_testing::SessionDisplay().empty()) << "the wine session is not running";
    MakeFolder(original_);
    fs::create_directories(packed_.parent_path());
    const testing_support::RunResult packing =
        RunShell(Quote(ZR_FOLDER_ENCRYPT) + " --for windows " + Quote(original_.string()) +
                 " -p 'pass word' -o " + Quote(packed_.string()));
    ASSERT_EQ(packing.exitCode, 0) << packing.err;
  }
  std::string Start() { return program_.Start(packed_.string(), {"解密"}); }

  TempDir dir_;
  fs::path original_ = dir_.Path() / "src" / "资料";
  fs::path packed_ = dir_.Path() / "run" / "资料.exe";
  fs::path restored_ = dir_.Path() / "run" / "资料";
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
  EXPECT_FALSE(fs::exists(restored_ / "资料.vkf"));
}

TEST_F(WindowsRestore, WrongPasswordShowsTheErrorBoxAndLeavesNothing) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open";
  TWineProgram::Type(window, "pass words");
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(program_.AnswerBox(), "错误");
  EXPECT_EQ(program_.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(restored_));
}

TEST_F(WindowsRestore, ExistingFolderIsRefusedUntouched) {
  fs::create_directories(restored_);
  WriteFile(restored_ / "mine.txt", "keep me");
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
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(program_.AnswerBox(), "提示");
  // The box gone, the window takes clicks again.
  for (int i = 0; i < 100 && !program_.FindWindow({"提示"}, 1).empty(); ++i) usleep(100000);
  EXPECT_EQ(program_.ExitCode(5), -1) << "the empty password ended the program";
  TWineProgram::Click(window, kCloseX, kCloseY);
  EXPECT_EQ(program_.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(restored_));
}

}  // namespace
