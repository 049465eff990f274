// The packed copy on a terminal, run as a user would: through a pseudo-terminal, with no
// display. The password is typed at the prompt; its exit code, what it printed and what it
// left on disk are checked.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/app_test_support.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::Snapshot;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kPrompt = "请输入要解密的文件夹口令: ";

struct TTerminalRun {
  int ExitCode = -1;
  std::string Output;  // everything the terminal showed
  int Prompts = 0;
};

// Runs the program on a new pseudo-terminal with the given environment overrides; types
// the next answer each time the prompt shows (an answer "\x03" is Ctrl-C).
TTerminalRun RunOnTerminal(const fs::path& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& answers, const char* display) {
  TTerminalRun run;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    unsetenv("WAYLAND_DISPLAY");
    if (display != nullptr) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  size_t next = 0;
  for (;;) {
    // A guard against a program that hangs, not a measure of speed.
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended and the terminal closed
    run.Output.append(buffer, static_cast<size_t>(n));
    int prompts = 0;
    for (size_t at = run.Output.find(kPrompt); at != std::string::npos;
         at = run.Output.find(kPrompt, at + 1)) {
      ++prompts;
    }
    for (; run.Prompts < prompts; ++run.Prompts) {
      if (next >= answers.size()) continue;
      const std::string typed = answers[next] == "\x03" ? answers[next] : answers[next] + "\n";
      ++next;
      if (write(master, typed.data(), typed.size()) < 0) break;
    }
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  return run;
}

class TerminalMode : public ::testing::Test {
 protected:
  void SetUp() override {
    app_testing::MakeSampleFolder(original_);
    std::filesystem::create_directories(packed_.parent_path());
    ASSERT_EQ(RunFolderEncrypt(Quote(original_) + " -p 'open sesame' -o " + Quote(packed_) +
                               " --program " + Quote(ZR_FOLDER_DECRYPT)),
              0);
  }
  TTerminalRun Run(const std::vector<std::string>& answers,
                   const std::vector<std::string>& arguments = {}, const char* display = nullptr) {
    return RunOnTerminal(packed_, arguments, answers, display);
  }
  bool NothingLeft() const {
    return !fs::exists(restored_) && fs::is_empty(packed_.parent_path()) == false &&
           std::distance(fs::directory_iterator(packed_.parent_path()), {}) == 1;
  }

  TempDir dir_;
  fs::path original_ = dir_.Path() / "src" / "资料";
  fs::path packed_ = dir_.Path() / "run" / "资料.run";
  fs::path restored_ = dir_.Path() / "run" / "资料";
};

TEST_F(TerminalMode, RightPasswordRestoresAnIdenticalFolder) {
  const TTerminalRun run = Run({"open sesame"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Prompts, 1);
  EXPECT_NE(run.Output.find("文件夹已经成功解密！"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("open sesame"), std::string::npos) << "the password was echoed";
  EXPECT_NE(run.Output.find("100%"), std::string::npos) << "the progress bar reached the end";
  ASSERT_TRUE(fs::is_directory(restored_));
  EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
  EXPECT_FALSE(fs::exists(restored_ / "资料.vkf"));
}

TEST_F(TerminalMode, WrongPasswordExitsOneAndLeavesNothing) {
  const TTerminalRun run = Run({"open sesame!"});
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("文件夹密码错误或你加密的文件夹没有内容！"), std::string::npos)
      << run.Output;
  EXPECT_TRUE(NothingLeft());
}

TEST_F(TerminalMode, ExistingFolderExitsTwoUntouchedWithoutAsking) {
  fs::create_directories(restored_);
  WriteFile(restored_ / "mine.txt", "keep me");
  const TTerminalRun run = Run({"open sesame"});
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_EQ(run.Prompts, 0);
  EXPECT_NE(run.Output.find("在该目录下已经存在 资料 文件夹，请把它改名后再解密！"),
            std::string::npos)
      << run.Output;
  EXPECT_EQ(Snapshot(restored_).size(), 1u);
  EXPECT_EQ(ReadFile(restored_ / "mine.txt"), "keep me");
}

TEST_F(TerminalMode, EmptyPasswordAsksAgain) {
  const TTerminalRun run = Run({"", "   ", "open sesame"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Prompts, 3);
  EXPECT_NE(run.Output.find("请先输入文件夹密码！"), std::string::npos) << run.Output;
  EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
}

TEST_F(TerminalMode, CtrlCAtThePromptEndsWithNothingCreated) {
  const TTerminalRun run = Run({"\x03"});
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_TRUE(NothingLeft());
}

TEST_F(TerminalMode, UsedWhenTheDisplayCannotBeOpenedOrWhenAsked) {
  // A display that does not answer, and --terminal.
  for (const auto& [arguments, display] :
       {std::pair<std::vector<std::string>, const char*>{{}, ":4711"}, {{"--terminal"}, nullptr}}) {
    fs::remove_all(restored_);
    const TTerminalRun run = Run({"open sesame"}, arguments, display);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Prompts, 1);
    EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
  }
}

TEST_F(TerminalMode, HelpAndVersionAreAnsweredEvenByAPackedCopy) {
  for (const char* option : {"--help", "--version"}) {
    const TTerminalRun run = Run({}, {option});
    EXPECT_EQ(run.ExitCode, 0) << option;
    EXPECT_EQ(run.Prompts, 0) << option;
    EXPECT_NE(run.Output.find("folder-decrypt"), std::string::npos) << option;
  }
  EXPECT_NE(Run({}, {"--version"}).Output.find(ZR_VERSION), std::string::npos);
  EXPECT_FALSE(fs::exists(restored_));
}

TEST_F(TerminalMode, NeitherDisplayNorTerminalSaysSoInOneLine) {
  const fs::path out = dir_.Path() / "out.txt";
  const int rc = app_testing::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY setsid -w " +
                                         Quote(packed_) + " </dev/null >" + Quote(out) + " 2>&1");
  EXPECT_EQ(rc, 2);
  const std::string said = ReadFile(out);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("needs a display or a terminal"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(restored_));
}

}  // namespace
