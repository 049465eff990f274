// The packer's window as a person uses it: folder-encrypt --gui runs on an Xvfb of the test's
// own, xdotool types the passwords (the focus starts in 口令, Tab goes on, Enter presses 加密)
// and answers the boxes; what the box said and what lies on disk afterwards are checked.
// Test hooks of the program slow the packing or damage the written copy.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/app/app_test_support.h"
#include "tests/app/window_driver.h"
#include "tests/app/xvfb_display.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::Snapshot;
using app_testing::TWindowDriver;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr const char* kCaption = "文件夹加密";
constexpr int kDeleteX = 106, kDeleteY = 159;  // the 加密后删除原文件夹 box
constexpr int kCloseX = 330, kCloseY = 239;
// Strong enough to go without the weak password's question.
constexpr const char* kStrong = "Gq7#vLp2 tR9x";

class EncryptWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(app_testing::TestDisplay().empty()) << "Xvfb did not start";
    app_testing::MakeSampleFolder(folder_);
    original_ = Snapshot(folder_);
  }
  std::string Start(const std::vector<std::string>& arguments, const std::string& hook = "") {
    std::vector<std::string> argv = {ZR_FOLDER_ENCRYPT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The folder's Trash is the test's own.
    std::vector<std::string> environment = {"XDG_DATA_HOME=" + (data_.Path() / "data").string()};
    if (!hook.empty()) environment.push_back("ZR_ENCRYPT_TEST_HOOK=" + hook);
    return driver_.Start(argv, {kCaption}, environment);
  }
  // The two password fields filled from the keyboard alone, starting where the focus is.
  static void TypePasswords(const std::string& window, const std::string& password,
                            const std::string& confirmation) {
    TWindowDriver::PointAt(window);
    if (!password.empty()) TWindowDriver::Type(password);
    TWindowDriver::Key("Tab");
    if (!confirmation.empty()) TWindowDriver::Type(confirmation);
  }
  // What zipread restores from the copy with the password.
  std::map<std::string, std::string> Restored(const std::string& password) {
    return app_testing::RestoredByZipread(output_, password, dir_.Path() / "restored", "资料");
  }
  // Files beside the folder other than the folder itself.
  std::vector<std::string> Beside() const { return app_testing::NamesBeside(folder_); }
  // Closes the window with 关闭; the program ends by itself.
  void Close(const std::string& window) {
    TWindowDriver::Click(window, kCloseX, kCloseY);
    EXPECT_EQ(driver_.ExitCode(), 0);
  }

  testing_support::TempDir dir_, data_;
  fs::path trash_ = data_.Path() / "data" / "Trash";
  fs::path folder_ = dir_.Path() / "资料";
  fs::path output_ = dir_.Path() / "资料.run";
  std::map<std::string, std::string> original_;
  TWindowDriver driver_;
};

struct TWindowCase {
  const char* Name;
  const char* Password;
  const char* Confirmation;
  bool Delete;       // tick 加密后删除原文件夹
  const char* Hook;  // ZR_ENCRYPT_TEST_HOOK
  const char* Box;   // the caption of the box that follows
  bool Written;      // a copy that restores the folder is there afterwards
  bool FolderStays;
};

const TWindowCase kCases[] = {
    {"right passwords", kStrong, kStrong, false, "", "提示", true, true},
    {"passwords differ", kStrong, "Gq7#vLp2 tR9y", false, "", "错误", false, true},
    {"empty password", "", "", false, "", "错误", false, true},
    {"delete after the check", kStrong, kStrong, true, "", "提示", true, false},
    {"damaged copy keeps the folder", kStrong, kStrong, true, "damage", "错误", false, true},
};

TEST_F(EncryptWindow, OutcomesOfOnePress) {
  for (const TWindowCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    fs::remove(output_);
    fs::remove_all(dir_.Path() / "restored");
    if (!fs::exists(folder_)) app_testing::MakeSampleFolder(folder_);
    const std::string window = Start({"--gui", folder_.string()}, c.Hook);
    ASSERT_FALSE(window.empty()) << "the window did not open: " << driver_.Why();
    TypePasswords(window, c.Password, c.Confirmation);
    if (c.Delete) TWindowDriver::Click(window, kDeleteX, kDeleteY);
    TWindowDriver::PointAt(window);
    TWindowDriver::Key("Return");
    EXPECT_EQ(driver_.AnswerBox(), c.Box);
    EXPECT_FALSE(driver_.FindWindow({kCaption}).empty()) << "the window stays after the box";
    Close(window);
    EXPECT_EQ(fs::exists(folder_), c.FolderStays);
    if (c.FolderStays) {
      EXPECT_EQ(Snapshot(folder_), original_);
    } else {
      // In the Trash, whole, its .trashinfo naming where it was.
      EXPECT_EQ(Snapshot(trash_ / "files" / "资料"), original_);
      EXPECT_NE(ReadFile(trash_ / "info" / "资料.trashinfo")
                    .find("\nPath=" + dir_.Path().string() + "/%E8%B5%84%E6%96%99\n"),
                std::string::npos);
    }
    if (c.Written) {
      EXPECT_EQ(Restored(c.Password), original_);
    } else {
      EXPECT_TRUE(Beside().empty()) << "nothing written";
    }
  }
}

// Typing 123 and pressing 加密 asks first; no writes nothing, yes packs with it.
TEST_F(EncryptWindow, AWeakPasswordIsUsedOnlyAfterAYes) {
  const std::string window = Start({"--gui", folder_.string()});
  ASSERT_FALSE(window.empty()) << "the window did not open: " << driver_.Why();
  TypePasswords(window, "123", "123");
  TWindowDriver::PointAt(window);
  TWindowDriver::Key("Return");
  EXPECT_EQ(driver_.AnswerBox({"提示"}, "Escape"), "提示");  // 否
  EXPECT_EQ(driver_.FindWindow({"提示", "错误"}, 10), "") << "no box follows a no";
  EXPECT_TRUE(Beside().empty()) << "nothing written";
  TWindowDriver::PointAt(window);
  TWindowDriver::Key("Return");
  EXPECT_EQ(driver_.AnswerBox({"提示"}, "Return"), "提示");  // 是
  EXPECT_EQ(driver_.AnswerBox(), "提示");                    // packed
  Close(window);
  EXPECT_EQ(Restored("123"), original_);
}

TEST_F(EncryptWindow, AnExistingCopyIsKeptWhenTheAnswerIsNo) {
  WriteFile(output_, "an earlier copy");
  const std::string window = Start({"--gui", folder_.string()});
  ASSERT_FALSE(window.empty()) << "the window did not open: " << driver_.Why();
  TypePasswords(window, kStrong, kStrong);
  TWindowDriver::PointAt(window);
  TWindowDriver::Key("Return");
  EXPECT_EQ(driver_.AnswerBox({"提示"}, "Escape"), "提示");  // Escape answers 否
  EXPECT_EQ(driver_.FindWindow({"提示", "错误"}, 10), "") << "no box follows a no";
  Close(window);
  EXPECT_EQ(ReadFile(output_), "an earlier copy");
  EXPECT_EQ(Beside(), std::vector<std::string>{"资料.run"});
}

TEST_F(EncryptWindow, StartedWithoutArgumentsOrTerminalAsksForTheFolderFirst) {
  const std::string window = Start({});
  ASSERT_FALSE(window.empty()) << "the window did not open: " << driver_.Why();
  TWindowDriver::PointAt(window);
  TWindowDriver::Type(folder_.string());  // the focus is in the folder field
  TWindowDriver::Key("Tab Tab");          // past 浏览… into 口令
  TypePasswords(window, kStrong, kStrong);
  TWindowDriver::PointAt(window);
  TWindowDriver::Key("Return");
  EXPECT_EQ(driver_.AnswerBox(), "提示");
  Close(window);
  EXPECT_EQ(Restored(kStrong), original_);
}

TEST_F(EncryptWindow, ClosingWhilePackingLeavesNothing) {
  WriteFile(folder_ / "big.bin", std::string(8 << 20, 'b'));
  const std::string window = Start({"--gui", folder_.string()}, "slow");
  ASSERT_FALSE(window.empty()) << "the window did not open: " << driver_.Why();
  TypePasswords(window, kStrong, kStrong);
  TWindowDriver::PointAt(window);
  TWindowDriver::Key("Return");
  // Closed once the packing has begun writing.
  for (int i = 0; i < 300 && Beside().empty(); ++i) usleep(100000);
  ASSERT_FALSE(Beside().empty()) << "the packing did not begin";
  Close(window);
  EXPECT_TRUE(Beside().empty()) << "the partial copy is gone";
  EXPECT_TRUE(fs::exists(folder_ / "big.bin"));
}

TEST(EncryptWindowStart, WithoutADisplaySaysSoAndFails) {
  for (const char* arguments : {" --gui", ""}) {
    SCOPED_TRACE(arguments);
    const auto run = testing_support::RunShell("DISPLAY= " + std::string(ZR_FOLDER_ENCRYPT) +
                                               arguments + " </dev/null");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  }
}

}  // namespace
