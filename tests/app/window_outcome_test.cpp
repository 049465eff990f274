// The packed copy's window as a person uses it: the program runs on an Xvfb of the test's own,
// is found by its process id and title, and xdotool types into it and clicks its buttons and
// the OK button of its box. Exit code, box caption and what is left on disk are checked.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/app/app_test_support.h"
#include "tests/app/window_driver.h"
#include "tests/app/xvfb_display.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::Snapshot;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class WindowOutcome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(app_testing::TestDisplay().empty()) << "Xvfb did not start";
    app_testing::MakeSampleFolder(original_);
    fs::create_directories(packed_.parent_path());
    ASSERT_EQ(RunFolderEncrypt(Quote(original_) + " -p 'pass word' -o " + Quote(packed_) +
                               " --program " + Quote(ZR_FOLDER_DECRYPT)),
              0);
  }
  std::string Start() { return driver_.Start({packed_.string()}, {"解密"}); }
  std::string Why() { return driver_.Why(); }
  static void Click(const std::string& window, int x, int y) {
    app_testing::TWindowDriver::Click(window, x, y);
  }
  static void Type(const std::string& window, const std::string& text) {
    Click(window, 100, 44);  // into the password field
    app_testing::TWindowDriver::Type(text);
  }
  std::string AnswerBox() const { return driver_.AnswerBox(); }
  int ExitCode() { return driver_.ExitCode(); }

  TempDir dir_;
  fs::path original_ = dir_.Path() / "src" / "资料";
  fs::path packed_ = dir_.Path() / "run" / "资料.run";
  fs::path restored_ = dir_.Path() / "run" / "资料";
  app_testing::TWindowDriver driver_;
};

constexpr int kDecryptX = 113, kDecryptY = 73, kCloseX = 178, kCloseY = 73;

TEST_F(WindowOutcome, RightPasswordRestoresTheFolderAndEnds) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open: " << Why();
  Type(window, "pass word");
  Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(AnswerBox(), "提示");
  EXPECT_EQ(ExitCode(), 0);
  ASSERT_TRUE(fs::is_directory(restored_));
  EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
  EXPECT_EQ(app_testing::NamesBeside(restored_), std::vector<std::string>{"资料.run"})
      << "nothing but the folder is left beside the copy";
}

TEST_F(WindowOutcome, WrongPasswordShowsTheErrorBoxAndLeavesNothing) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open: " << Why();
  Type(window, "pass words");
  Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(AnswerBox(), "错误");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_FALSE(fs::exists(restored_));
}

TEST_F(WindowOutcome, ExistingFolderIsRefusedUntouched) {
  fs::create_directories(restored_);
  WriteFile(restored_ / "mine.txt", "keep me");
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open: " << Why();
  Type(window, "pass word");
  Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(AnswerBox(), "错误");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(Snapshot(restored_).size(), 1u);
  EXPECT_EQ(ReadFile(restored_ / "mine.txt"), "keep me");
}

// A polite kill or a hang-up while the window restores ends it as its close button would: the
// restore stops at its next step, its staging folder goes, and the program ends.
TEST_F(WindowOutcome, KillOrHangUpWhileRestoringLeavesNothing) {
  const fs::path large = dir_.Path() / "large" / "资料";
  app_testing::MakeLargeFolder(large, 24, 4 << 20);
  ASSERT_EQ(RunFolderEncrypt(Quote(large) + " -p 'pass word' --force -o " + Quote(packed_) +
                             " --program " + Quote(ZR_FOLDER_DECRYPT)),
            0);
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << "the window did not open: " << Why();
    Type(window, "pass word");
    Click(window, kDecryptX, kDecryptY);
    // A guard against a hang, not a measure of speed.
    bool staging = false;
    for (int tenth = 0; tenth < 300 && !staging; ++tenth) {
      for (const std::string& name : app_testing::NamesBeside(restored_))
        staging = staging || name.rfind(".资料.restoring-", 0) == 0;
      if (!staging) usleep(20000);
    }
    ASSERT_TRUE(staging) << "the restore was never caught at work";
    ::kill(driver_.Pid(), signal);
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(app_testing::NamesBeside(restored_), std::vector<std::string>{"资料.run"});
    EXPECT_FALSE(fs::exists(restored_));
  }
}

TEST_F(WindowOutcome, EmptyPasswordAsksAgainAndTheWindowStays) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open: " << Why();
  Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(AnswerBox(), "提示");
  EXPECT_FALSE(driver_.FindWindow({"解密"}).empty()) << "the window is still there";
  EXPECT_FALSE(fs::exists(restored_));
  Click(window, kCloseX, kCloseY);  // 关闭 ends it without a word
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_FALSE(fs::exists(restored_));
}

}  // namespace
