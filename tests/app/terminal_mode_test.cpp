// The packed copy on a terminal, run as a user would: through a pseudo-terminal, with no
// display. The password is typed at the prompt; its exit code, what it printed and what it
// left on disk are checked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/app_test_support.h"
#include "tests/app/terminal_run.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::RunOnTerminal;
using app_testing::Snapshot;
using app_testing::TTerminalRun;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each test gets a fresh temporary folder holding the sample folder under src and, under run, a
// packed copy of it made with the password "open sesame". restored_ is where that copy puts the
// folder back: beside itself, under the copy's name without ".run".
class TerminalMode : public ::testing::Test {
 protected:
  void SetUp() override {
    app_testing::MakeSampleFolder(original_);
    std::filesystem::create_directories(packed_.parent_path());
    ASSERT_EQ(RunFolderEncrypt(Quote(original_) + " -p 'open sesame' -o " + Quote(packed_) +
                               " --program " + Quote(ZR_FOLDER_DECRYPT)),
              0);
  }
  // Answers are typed in order, one each time the prompt shows. A null display leaves both DISPLAY
  // and WAYLAND_DISPLAY unset in the child, so the program has only the terminal.
  TTerminalRun Run(const std::vector<std::string>& answers,
                   const std::vector<std::string>& arguments = {}, const char* display = nullptr) {
    return RunOnTerminal(packed_, arguments, answers, display);
  }
  // True when the restored folder is absent and the run folder holds exactly one entry, the packed
  // copy itself, so no staging folder or partly restored files remain.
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
  // Output holds everything the terminal showed, typed input included, so the password's absence
  // means echo was off while it was typed.
  EXPECT_EQ(run.Output.find("open sesame"), std::string::npos) << "the password was echoed";
  EXPECT_NE(run.Output.find("100%"), std::string::npos) << "the progress bar reached the end";
  ASSERT_TRUE(fs::is_directory(restored_));
  EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
  EXPECT_EQ(app_testing::NamesBeside(restored_), std::vector<std::string>{"资料.run"})
      << "nothing but the folder is left beside the copy";
}

TEST_F(TerminalMode, WrongPasswordExitsOneAndLeavesNothing) {
  const TTerminalRun run = Run({"open sesame!"});
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("文件夹密码错误或你加密的文件夹没有内容！"), std::string::npos)
      << run.Output;
  EXPECT_TRUE(NothingLeft());
}

// Prompts of 0 shows the existing folder is refused before any password is asked. A snapshot size
// of 1 shows that only mine.txt is inside.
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

// The empty line and the line of three blanks each bring the prompt back, so three prompts are
// seen before the right answer is accepted.
TEST_F(TerminalMode, EmptyPasswordAsksAgain) {
  const TTerminalRun run = Run({"", "   ", "open sesame"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Prompts, 3);
  EXPECT_NE(run.Output.find("请先输入文件夹密码！"), std::string::npos) << run.Output;
  EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
}

// RunOnTerminal sends "\x03" without a newline, as a Ctrl-C keystroke; the program is expected to
// end with code 2.
TEST_F(TerminalMode, CtrlCAtThePromptEndsWithNothingCreated) {
  const TTerminalRun run = Run({"\x03"});
  EXPECT_EQ(run.ExitCode, 2) << run.Output;
  EXPECT_TRUE(NothingLeft());
}

TEST_F(TerminalMode, UsedWhenTheDisplayCannotBeOpenedOrWhenAsked) {
  // A display that does not answer, and --terminal.
  for (const auto& [arguments, display] :
       {std::pair<std::vector<std::string>, const char*>{{}, ":4711"}, {{"--terminal"}, nullptr}}) {
    // Without this, the second pass would find the folder restored by the first pass and exit 2.
    fs::remove_all(restored_);
    const TTerminalRun run = Run({"open sesame"}, arguments, display);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Prompts, 1);
    EXPECT_EQ(Snapshot(restored_), Snapshot(original_));
  }
}

// No answers are given, so a prompt would stay unanswered until the poll guard ends the run; the
// Prompts count of 0 checks that no prompt was shown.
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
  // env -u removes both display variables, setsid -w runs the copy without a controlling terminal
  // and waits for it, and standard input is /dev/null. Standard output and standard error both go
  // to out.txt.
  const int rc = app_testing::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY setsid -w " +
                                         Quote(packed_) + " </dev/null >" + Quote(out) + " 2>&1");
  EXPECT_EQ(rc, 2);
  const std::string said = ReadFile(out);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("needs a display or a terminal"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(restored_));
}

}  // namespace
