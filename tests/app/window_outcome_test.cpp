// The packed copy's window as a person uses it: the program runs on an Xvfb of the test's own,
// is found by its process id and title, and xdotool types into it and clicks its buttons and
// the OK button of its box. Exit code, box caption and what is left on disk are checked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/app/app_test_support.h"
#include "tests/app/xvfb_display.h"
#include "tests/tools/tool_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::Snapshot;
using testing_support::Output;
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
  void TearDown() override {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the packed copy from its own folder and waits for its window.
  std::string Start() {
    const std::string program = packed_.string();
    const char* argv[] = {program.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return FindWindow({"解密"});
  }
  // Why no window came: the program's exit code, or that it still runs.
  std::string Why() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == 0) return "the program still runs";
    pid_ = 0;
    return "the program ended with status " + std::to_string(status);
  }
  static void Click(const std::string& window, int x, int y) {
    Output("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " +
           std::to_string(y) + " click 1");
  }
  static void Type(const std::string& window, const std::string& text) {
    Click(window, 100, 44);  // into the password field
    Output("xdotool type --delay 20 " + Quote(text));
  }
  // A visible window of the program with one of the captions; empty when none came. (xdotool's
  // own name matching depends on the locale and is byte-wise: it takes 解密 for 提示.)
  std::string FindWindow(const std::set<std::string>& captions) const {
    for (int i = 0; i < 300; ++i) {  // a guard against a hang, not a measure of speed
      const std::string ids = Output("xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                                     " --name . 2>/dev/null");
      size_t start = 0;
      while (start < ids.size()) {
        size_t end = ids.find('\n', start);
        if (end == std::string::npos) end = ids.size();
        const std::string id = ids.substr(start, end - start);
        const std::string name = Output("xdotool getwindowname " + id + " 2>/dev/null");
        if (captions.count(name) != 0) return id;
        start = end + 1;
      }
      usleep(100000);
    }
    return "";
  }
  // Presses the box's OK button with Enter, the pointer over the box; returns its caption.
  std::string AnswerBox() const {
    const std::string box = FindWindow({"提示", "错误"});
    if (box.empty()) return "";
    const std::string caption = Output("xdotool getwindowname " + box);
    Output("xdotool mousemove --sync --window " + box + " 10 10 key Return");
    return caption;
  }
  // The program's exit code once it ended by itself; -1 when it is still running.
  int ExitCode() {
    for (int i = 0; i < 300; ++i) {  // a guard against a hang, not a measure of speed
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      usleep(100000);
    }
    return -1;
  }

  TempDir dir_;
  fs::path original_ = dir_.Path() / "src" / "资料";
  fs::path packed_ = dir_.Path() / "run" / "资料.run";
  fs::path restored_ = dir_.Path() / "run" / "资料";
  pid_t pid_ = 0;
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
  EXPECT_FALSE(fs::exists(restored_ / "资料.vkf"));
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

TEST_F(WindowOutcome, EmptyPasswordAsksAgainAndTheWindowStays) {
  const std::string window = Start();
  ASSERT_FALSE(window.empty()) << "the window did not open: " << Why();
  Click(window, kDecryptX, kDecryptY);
  EXPECT_EQ(AnswerBox(), "提示");
  EXPECT_FALSE(FindWindow({"解密"}).empty()) << "the window is still there";
  EXPECT_FALSE(fs::exists(restored_));
  Click(window, kCloseX, kCloseY);  // 关闭 ends it without a word
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_FALSE(fs::exists(restored_));
}

}  // namespace
