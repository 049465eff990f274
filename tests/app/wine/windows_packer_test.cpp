// folder-encrypt.exe, the packer built for Windows, under wine: as built (imports), and run
// from the folder it is installed in, with folder-decrypt.exe beside it, on a folder of
// Chinese names. What it writes is restored by zipread on Linux and by the copy itself under
// wine, and compared with the original, contents and modification times.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;
using wine_testing::MakeFolder;
using wine_testing::Snapshot;
using wine_testing::TTree;
using wine_testing::TWineProgram;
using wine_testing::WinePath;

constexpr int kDecryptX = 113, kDecryptY = 73;
// The packer window's fields and 关闭, in its client area.
constexpr int kPasswordX = 195, kPasswordY = 57, kConfirmationX = 232, kConfirmationY = 101;
constexpr int kCloseX = 330, kCloseY = 239, kDeleteX = 104, kDeleteY = 159;
constexpr const char* kStrong = "Tq8Rw3Zp6Lk2Vn5Xb";

TEST(BuiltWindowsPacker, ImportsOnlySystemLibraries) {
  const std::vector<std::string> imports = wine_testing::ImportedLibraries(ZR_FOLDER_ENCRYPT_EXE);
  for (const std::string& name : imports)
    EXPECT_TRUE(wine_testing::IsSystemLibrary(name)) << "imports " << name;
  EXPECT_FALSE(imports.empty());
}

class WindowsPacking : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(wine_testing::SessionDisplay().empty()) << "the wine session is not running";
    // The two programs side by side, as they are installed.
    fs::create_directories(kit_);
    fs::copy_file(ZR_FOLDER_ENCRYPT_EXE, kit_ / "folder-encrypt.exe");
    fs::copy_file(ZR_FOLDER_DECRYPT_EXE, kit_ / "folder-decrypt.exe");
    MakeFolder(original_);
  }

  // folder-encrypt.exe with these arguments (paths in wine's form), nothing on its input.
  RunResult Pack(const std::string& arguments) const {
    return wine_testing::RunInSession("wine " + Quote((kit_ / "folder-encrypt.exe").string()) +
                                      " " + arguments + " < /dev/null");
  }
  std::string Folder() const { return Quote(WinePath(original_.string())); }

  // What zipread restores from the copy with the password.
  TTree RestoredByZipread(const std::string& password) const {
    const fs::path into = dir_.Path() / "zipread";
    const RunResult run = testing_support::RunShell(
        std::string(ZR_TOOLS_DIR) + "/zipread/zipread extract -p " + Quote(password) + " -d " +
        Quote(into.string()) + " " + Quote(packed_.string()));
    if (run.exitCode != 0 || !fs::is_directory(into / "资料")) return {};
    return Snapshot(into / "资料");
  }

  TempDir dir_;
  fs::path kit_ = dir_.Path() / "程序";
  fs::path original_ = dir_.Path() / "src" / "资料";
  fs::path packed_ = dir_.Path() / "src" / "资料.exe";  // where it goes by default on Windows
};

TEST_F(WindowsPacking, EachCipherPacksACopyOfTheProgramBesideItThatZipreadRestoresWhole) {
  for (const char* cipher : {"sealed", "aes256", "zipcrypto"}) {
    SCOPED_TRACE(cipher);
    const RunResult run =
        Pack(Folder() + " -p 'pass word 2024' --force --cipher " + std::string(cipher));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("资料.exe"), std::string::npos) << run.out;
    ASSERT_TRUE(fs::is_regular_file(packed_));
    // The program is the one beside the packer, its four closing zero bytes left for the
    // trailer's place.
    const std::string program = ReadFile(kit_ / "folder-decrypt.exe");
    EXPECT_EQ(ReadFile(packed_).substr(0, program.size() - 4),
              program.substr(0, program.size() - 4));
    EXPECT_EQ(RestoredByZipread("pass word 2024"), Snapshot(original_));
    fs::remove_all(dir_.Path() / "zipread");
  }
}

TEST_F(WindowsPacking, TheCopyRestoresTheFolderUnderWineThroughItsWindow) {
  const fs::path run = dir_.Path() / "run";
  fs::create_directories(run);
  const RunResult packing =
      Pack(Folder() + " -p 'pass word 2024' -o " + Quote(WinePath((run / "资料.exe").string())));
  ASSERT_EQ(packing.exitCode, 0) << packing.out << packing.err;
  TWineProgram program;
  const std::string window = program.Start((run / "资料.exe").string(), {"解密"});
  ASSERT_FALSE(window.empty()) << "the window did not open";
  TWineProgram::Type(window, "pass word 2024");
  TWineProgram::Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(program.AnswerBox(), "提示");
  EXPECT_EQ(program.ExitCode(), 0);
  ASSERT_TRUE(fs::is_directory(run / "资料"));
  EXPECT_EQ(Snapshot(run / "资料"), Snapshot(original_));
}

// The packer's window: started on a folder, the password typed twice, Enter for 加密.
class WindowsPackerWindow : public WindowsPacking {
 protected:
  // Returns the box's caption.
  std::string PackThroughTheWindow(const std::string& password, const std::string& confirmation) {
    window_ = program_.Start((kit_ / "folder-encrypt.exe").string(), {"文件夹加密"},
                             {"--gui", WinePath(original_.string())});
    if (window_.empty()) return "no window";
    TWineProgram::Type(window_, password, kPasswordX, kPasswordY);
    TWineProgram::Type(window_, confirmation, kConfirmationX, kConfirmationY);
    TWineProgram::Keys("Return");
    return program_.AnswerBox();
  }
  // 关闭, once the box is gone; returns the exit code.
  int Close() {
    for (int i = 0; i < 100 && !program_.FindWindow({"提示", "错误"}, 1).empty(); ++i)
      usleep(100000);
    TWineProgram::Click(window_, kCloseX, kCloseY);
    return program_.ExitCode();
  }

  TWineProgram program_;
  std::string window_;
};

TEST_F(WindowsPackerWindow, PacksTheFolderItWasGivenBesideItForWindows) {
  EXPECT_EQ(PackThroughTheWindow(kStrong, kStrong), "提示");
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(RestoredByZipread(kStrong), Snapshot(original_));
}

// 加密后删除原文件夹: the copy is read back and checked, then the folder goes to the Recycle Bin,
// or, where wine's drive has none, for good after a yes (Enter answers the question).
TEST_F(WindowsPackerWindow, DeletingTheFolderAfterPackingLeavesACopyThatRestoresIt) {
  const TTree original = Snapshot(original_);
  const std::string window = program_.Start((kit_ / "folder-encrypt.exe").string(), {"文件夹加密"},
                                            {"--gui", WinePath(original_.string())});
  ASSERT_FALSE(window.empty()) << "the window did not open";
  window_ = window;
  TWineProgram::Click(window, kDeleteX, kDeleteY);
  TWineProgram::Type(window, kStrong, kPasswordX, kPasswordY);
  TWineProgram::Type(window, kStrong, kConfirmationX, kConfirmationY);
  TWineProgram::Keys("Return");
  std::vector<std::string> boxes;
  for (std::string box; boxes.size() < 2 && !(box = program_.AnswerBox()).empty();) {
    boxes.push_back(box);
    if (fs::exists(packed_) && !fs::exists(original_)) break;
    for (int i = 0; i < 50 && !program_.FindWindow({"提示", "错误"}, 1).empty(); ++i)
      usleep(100000);
  }
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "提示");
  EXPECT_EQ(Close(), 0);
  EXPECT_FALSE(fs::exists(original_));
  EXPECT_EQ(RestoredByZipread(kStrong), original);
}

TEST_F(WindowsPackerWindow, PasswordsThatDifferAreRefusedAndNothingIsWritten) {
  EXPECT_EQ(PackThroughTheWindow(kStrong, std::string(kStrong) + "x"), "错误");
  EXPECT_EQ(Close(), 0);
  EXPECT_FALSE(fs::exists(packed_));
  std::vector<std::string> beside;
  for (const auto& item : fs::directory_iterator(original_.parent_path()))
    beside.push_back(item.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"资料"});
}

struct TRefusal {
  const char* Name;
  const char* Arguments;  // after the folder
  const char* Says;       // in the error line
};

const TRefusal kRefusals[] = {
    {"an existing copy without --force", "-p 'pass word 2024'", "already exists"},
    {"a password with a blank at its end", "-p 'pass word '", "blank"},
    {"an output not named after the folder", "-p 'pass word 2024' -o other.exe", "output's name"},
};

TEST_F(WindowsPacking, RefusalsSayWhyAndLeaveTheExistingCopyAsItWas) {
  WriteFile(packed_, "an older copy");
  for (const TRefusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.Name);
    const RunResult run = Pack(Folder() + " " + refusal.Arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(refusal.Says), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(packed_), "an older copy");
  }
  const RunResult missing = Pack(Quote(WinePath((dir_.Path() / "没有").string())) + " -p x1y2");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("no such folder: Z:"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("没有"), std::string::npos) << missing.err;
}

TEST_F(WindowsPacking, VersionAndHelpAnswer) {
  const RunResult version = Pack("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("folder-encrypt ", 0), 0u) << version.out;
  const RunResult help = Pack("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: folder-encrypt"), std::string::npos) << help.out;
}

}  // namespace
