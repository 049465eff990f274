/*
 * Drives TDecryptCommand::Run as a press of the window's button would. It runs against copies
 * packed by folder-encrypt and against a program file with hand-made bytes appended. The fixture
 * installs a recording user interface and a recording view. Each test checks the boxes shown, the
 * view's steps and progress, the cursor, the outcome and whether it ends the program, and compares
 * restored folders with their sources by snapshot. Hooks on the interface's message pump let a
 * test act while a run is under way: press again, cancel, or take the folder's name.
 */
#include "app/decrypt_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <utility>

#include "app/application.h"
#include "tests/app/app_test_support.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::Snapshot;
using app_testing::SystemPath;
using app_testing::TRecordingUserInterface;
using app_testing::TRecordingView;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The program's last four bytes are zero, the same field Trailer writes, so the bare program reads
// as carrying no archive.
const std::string kZeroTrailer(4, '\0');
const std::string kProgram =
    "\x7f"
    "ELF stand-in for the program" +
    kZeroTrailer;

// Four bytes of n, lowest first: Trailer(16) is 0x10 followed by three zero bytes. The tests pass
// the count of appended bytes, these four included.
std::string Trailer(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

class DecryptCommand : public ::testing::Test {
 protected:
  // The command reports through the interface installed here, and the terminated flag is reset
  // because several outcomes end the program.
  void SetUp() override {
    SetUserInterface(&ui_);
    Application().ResetTerminated();
    fs::create_directories(run_);
    WriteFile(dir_.Path() / "program", kProgram);
  }
  void TearDown() override {
    // Takes the recorder out before it is destroyed with the fixture, and clears the application's
    // exe name for the next test.
    SetUserInterface(nullptr);
    Application().SetExeName("");
  }

  // Packs a sample folder of that name into run_/exeName with folder-encrypt.
  fs::path Pack(const std::string& folder, const std::string& exeName,
                const std::string& password = "pw") {
    // Sources live apart from run_, so the run directory holds only the copy and what the command
    // puts there.
    const fs::path source = dir_.Path() / "src" / folder;
    app_testing::MakeSampleFolder(source);
    const fs::path exe = run_ / exeName;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(RunFolderEncrypt(Quote(source) + " -p " + Quote(password) + " -o " + Quote(exe) +
                               " --program " + Quote(dir_.Path() / "program")),
              0);
    return exe;
  }
  fs::path Original(const std::string& folder) { return dir_.Path() / "src" / folder; }

  // A program file with the given bytes appended.
  fs::path Carrying(const std::string& exeName, const std::string& appended) {
    WriteFile(run_ / exeName, kProgram + appended);
    return run_ / exeName;
  }

  // One press of 解密 with the typed text, as the window makes it.
  TDecryptOutcome Press(TDecryptCommand& command, const fs::path& exe, const std::string& typed) {
    // The command receives the copy's path in the system's form, as the window passes it.
    return command.Run(SystemPath(exe), typed);
  }

  void ExpectOneBox(const std::string& text, const std::string& caption, uint32_t flags) {
    // ASSERT stops this helper before it indexes a missing box; the calling test goes on.
    ASSERT_EQ(ui_.Boxes.size(), 1u);
    EXPECT_EQ(ui_.Boxes[0].Text, text);
    EXPECT_EQ(ui_.Boxes[0].Caption, caption);
    EXPECT_EQ(ui_.Boxes[0].Flags, flags);
  }

  TempDir dir_;
  // Must follow dir_: members are initialised in declaration order, and run_ reads dir_'s path.
  fs::path run_ = dir_.Path() / "run";
  TRecordingUserInterface ui_;
  TRecordingView view_;
  // Built from view_, so view_ is declared and constructed before it.
  TDecryptCommand command_{view_};
};

// Flags carried by the error boxes and the notice boxes the command shows.
constexpr uint32_t kErrorBox = 0x10;
constexpr uint32_t kNoticeBox = 0x40;

TEST_F(DecryptCommand, RightPasswordRestoresTheFolderAndReportsSuccess) {
  const fs::path exe = Pack("资料", "资料.run", "secret");
  const TDecryptOutcome outcome = Press(command_, exe, "secret");
  ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
  EXPECT_EQ(Snapshot(run_ / "资料"), Snapshot(Original("资料")));
  EXPECT_EQ(app_testing::NamesBeside(run_ / "资料"), std::vector<std::string>{"资料.run"})
      << "nothing but the folder is left beside the copy";
  EXPECT_TRUE(EndsTheProgram(outcome));
  EXPECT_FALSE(view_.WindowVisible) << "the window is hidden before the box";
  ASSERT_FALSE(view_.Progress.empty());
  EXPECT_EQ(view_.Progress.back(), 100) << "the progress bar reaches 100";
  EXPECT_TRUE(std::is_sorted(view_.Progress.begin(), view_.Progress.end()));
  const std::vector<std::string> steps = {"wait", "bar", "hide progress", "hide window"};
  EXPECT_EQ(view_.Steps, steps) << "the wait strip, the bar, then the window goes before the box";
  // The hourglass was shown during the run, and the default cursor is back at the end.
  EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
  EXPECT_NE(std::find(ui_.Cursors.begin(), ui_.Cursors.end(), TCursor::crHourGlass),
            ui_.Cursors.end());
}

TEST_F(DecryptCommand, RestoredFilesKeepTheirModificationTimes) {
  const fs::path exe = Pack("photos", "photos.run");
  const fs::path file = Original("photos") / "readme.txt";
  // Ages the file by 400 days, so a time taken at restore could not pass for the original.
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24 * 400));
  // Packs the aged folder again into the same copy, this time with -f.
  ASSERT_EQ(RunFolderEncrypt(Quote(Original("photos")) + " -p pw -f -o " + Quote(exe) +
                             " --program " + Quote(dir_.Path() / "program")),
            0);
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Success);
  const auto restored = fs::last_write_time(run_ / "photos" / "readme.txt");
  const auto original = fs::last_write_time(file);
  EXPECT_LE(std::chrono::abs(restored - original), std::chrono::seconds(2));
}

// The folder itself is the top entry of the archive, which the extraction does not count.
TEST_F(DecryptCommand, AnEmptyFolderComesBackEmpty) {
  // Packed by hand, because Pack would fill the folder with sample files.
  fs::create_directories(Original("空"));
  const fs::path exe = run_ / "空.run";
  ASSERT_EQ(RunFolderEncrypt(Quote(Original("空")) + " -p pw -o " + Quote(exe) + " --program " +
                             Quote(dir_.Path() / "program")),
            0);
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Success);
  ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
  EXPECT_TRUE(fs::is_directory(run_ / "空"));
  EXPECT_TRUE(fs::is_empty(run_ / "空"));
}

TEST_F(DecryptCommand, SeveralDotsNameTheFolderBeforeTheFirst) {
  // The folder's name stops at the first dot, so "photos.2024.exe" restores "photos".
  const fs::path exe = Pack("photos", "photos.2024.exe");
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Success);
  ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
  EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
}

TEST_F(DecryptCommand, TypedPasswordIsUsedAsTypedLessBlanksAround) {
  struct {
    const char* Packed;
    const char* Typed;
  } cases[] = {{"pw", " \t pw  "}, {"密码", "密码"}, {"a b", "a b"}, {"Pw", "Pw "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.Typed + "\"");
    // Each case starts from nothing: no boxes, steps, sources, restored folder or copy left from
    // the case before.
    ui_.Boxes.clear();
    view_.Steps.clear();
    fs::remove_all(dir_.Path() / "src");
    fs::remove_all(run_ / "photos");
    fs::remove(run_ / "photos.run");
    const fs::path exe = Pack("photos", "photos.run", c.Packed);
    EXPECT_EQ(Press(command_, exe, c.Typed), TDecryptOutcome::Success);
    ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
    EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
  }
}

TEST_F(DecryptCommand, WrongPasswordLeavesNoFolderEvenWithDirectoryEntries) {
  // folder-encrypt stores directory entries, which need no password and count
  // as extracted: the run must still report the wrong password.
  const fs::path exe = Pack("photos", "photos.run", "right");
  const TDecryptOutcome outcome = Press(command_, exe, "wrong");
  ExpectOneBox("文件夹密码错误或你加密的文件夹没有内容！", "错误", kErrorBox);
  EXPECT_FALSE(fs::exists(run_ / "photos"));
  EXPECT_TRUE(EndsTheProgram(outcome));
  EXPECT_FALSE(view_.WindowVisible);
}

TEST_F(DecryptCommand, ArchiveWithoutEntriesReportsNothingExtracted) {
  const std::string endRecord = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  // A lone end record, and nothing but a trailer (N = 4: an empty archive file).
  for (const std::string& archive : {endRecord, std::string()}) {
    SCOPED_TRACE(archive.size());
    ui_.Boxes.clear();
    view_.Steps.clear();
    // The trailer counts the archive and itself: 22 + 4 = 26 for the end record, 4 for nothing.
    const fs::path exe =
        Carrying("photos.run", archive + Trailer(static_cast<uint32_t>(archive.size() + 4)));
    // Both yield nothing, and both get the same box as a wrong password.
    EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::NothingExtracted);
    ExpectOneBox("文件夹密码错误或你加密的文件夹没有内容！", "错误", kErrorBox);
    EXPECT_FALSE(fs::exists(run_ / "photos"));
  }
}

TEST_F(DecryptCommand, ExistingFolderIsRefusedAndLeftUntouched) {
  const fs::path exe = Pack("photos", "photos.run");
  // Even with no password typed the existing folder is reported, so the folder check comes before
  // the password check.
  for (const char* typed : {"pw", ""}) {
    SCOPED_TRACE(typed);
    ui_.Boxes.clear();
    view_.Steps.clear();
    // The previous pass ended the program, so the flag is reset before the next press.
    Application().ResetTerminated();
    fs::create_directories(run_ / "photos");
    WriteFile(run_ / "photos" / "mine.txt", "keep me");
    const TDecryptOutcome outcome = Press(command_, exe, typed);
    ExpectOneBox("在该目录下已经存在 photos 文件夹，请把它改名后再解密！", "错误", kErrorBox);
    // Only mine.txt is there: nothing was added to or removed from the user's folder.
    EXPECT_EQ(Snapshot(run_ / "photos").size(), 1u);
    EXPECT_EQ(ReadFile(run_ / "photos" / "mine.txt"), "keep me");
    EXPECT_TRUE(EndsTheProgram(outcome));
    EXPECT_FALSE(view_.WindowVisible);
  }
}

TEST_F(DecryptCommand, NameWithoutDotIsRefusedAsAnExistingFolder) {
  // Without a dot the folder's name is empty, so the box names nothing between two blanks, and the
  // copy stays.
  const fs::path exe = Carrying("photos", "");
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::FolderExists);
  ExpectOneBox("在该目录下已经存在  文件夹，请把它改名后再解密！", "错误", kErrorBox);
  EXPECT_TRUE(fs::exists(exe));
}

TEST_F(DecryptCommand, EmptyPasswordAsksAgainAndKeepsTheWindowOpen) {
  const fs::path exe = Pack("photos", "photos.run");
  // Input of blanks only counts as empty once trimmed.
  for (const char* typed : {"", "   ", "\t "}) {
    SCOPED_TRACE(std::string("typed \"") + typed + "\"");
    ui_.Boxes.clear();
    view_.Steps.clear();
    const TDecryptOutcome outcome = Press(command_, exe, typed);
    ExpectOneBox("请先输入文件夹密码！", "提示", kNoticeBox);
    EXPECT_TRUE(view_.WindowVisible);
    EXPECT_FALSE(EndsTheProgram(outcome));
    EXPECT_FALSE(fs::exists(run_ / "photos")) << "nothing is created before a password is given";
    EXPECT_EQ(view_.Steps, std::vector<std::string>{"focus"}) << "the field is selected again";
  }
}

TEST_F(DecryptCommand, EmptyPasswordThenRightOneSucceeds) {
  const fs::path exe = Pack("photos", "photos.run");
  // The same command object accepts a later press after asking for a password.
  EXPECT_EQ(Press(command_, exe, ""), TDecryptOutcome::PasswordEmpty);
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Success);
  ASSERT_EQ(ui_.Boxes.size(), 2u);
  EXPECT_EQ(ui_.Boxes[1].Text, "文件夹已经成功解密！");
  EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
}

struct TFailureCase {
  const char* Name;
  std::string Appended;
};

// Makes gtest print the case by its name instead of its bytes.
void PrintTo(const TFailureCase& c, std::ostream* out) { *out << c.Name; }

// Reuses the fixture, so each payload runs with the same recorders and directories.
class DecryptCommandFailure : public DecryptCommand,
                              public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(DecryptCommandFailure, ReportsNoEncryptedFolderAndLeavesNothingBehind) {
  const fs::path exe = Carrying("photos.run", GetParam().Appended);
  const TDecryptOutcome outcome = Press(command_, exe, "pw");
  ExpectOneBox("该文件没有发现有加密的文件夹！", "错误", kErrorBox);
  EXPECT_FALSE(fs::exists(run_ / "photos"));
  EXPECT_TRUE(EndsTheProgram(outcome));
  EXPECT_FALSE(view_.WindowVisible);
  EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, DecryptCommandFailure,
    ::testing::Values(TFailureCase{"NothingAppended", ""},
                      TFailureCase{"NotAnArchive", "hello, world" + Trailer(16)},
                      TFailureCase{"TrailerBeyondTheFile", "x" + Trailer(1u << 20)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DecryptCommand, TheBuiltProgramAloneCarriesNoFolder) {
  const fs::path exe = run_ / "photos.exe";
  // The real built decrypt program, copied under a name with a dot.
  fs::copy_file(ZR_FOLDER_DECRYPT, exe);
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Failure);
  ExpectOneBox("该文件没有发现有加密的文件夹！", "错误", kErrorBox);
  EXPECT_FALSE(fs::exists(run_ / "photos"));
}

// Whatever has the folder's name when the restored folder is to take it keeps it: a plain file
// there from the start, a folder or a link made while the copy restores.
TEST_F(DecryptCommand, NameTakenByTheEndIsKeptAndNothingElseIsLeft) {
  const fs::path exe = Pack("photos", "photos.run");
  // The first taker does nothing, because its file is written before the press; the others act in
  // the first message pump of the run.
  const std::vector<std::pair<const char*, std::function<void()>>> takers = {
      {"a file from the start", [] {}},
      {"a folder made meanwhile", [this] { fs::create_directory(run_ / "photos"); }},
      {"a link made meanwhile", [this] { fs::create_directory_symlink("/", run_ / "photos"); }},
  };
  for (const auto& [what, take] : takers) {
    SCOPED_TRACE(what);
    ui_.Boxes.clear();
    // fs::remove deletes a file, an empty folder or the link itself, which covers everything the
    // previous taker could leave.
    fs::remove(run_ / "photos");
    if (std::string(what) == "a file from the start") WriteFile(run_ / "photos", "a plain file");
    bool taken = false;
    // The hook fires on every pump; taken limits the taker to one call.
    ui_.OnProcessMessages = [&] {
      if (!taken) take();
      taken = true;
    };
    EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::FolderExists);
    ExpectOneBox("在该目录下已经存在 photos 文件夹，请把它改名后再解密！", "错误", kErrorBox);
    EXPECT_EQ(app_testing::NamesBeside(run_ / "photos"), std::vector<std::string>{"photos.run"})
        << "the staging folder is removed";
    // symlink_status does not follow a link, so each kind of taker is told apart and checked as it
    // was left.
    const auto status = fs::symlink_status(run_ / "photos");
    if (fs::is_regular_file(status)) {
      EXPECT_EQ(ReadFile(run_ / "photos"), "a plain file");
    } else if (fs::is_directory(status)) {
      EXPECT_TRUE(fs::is_empty(run_ / "photos"));
    } else {
      // The link is kept and still points at /.
      EXPECT_EQ(fs::read_symlink(run_ / "photos"), "/");
    }
  }
  // Drops the hook, whose captures refer to loop variables that no longer exist.
  ui_.OnProcessMessages = nullptr;
}

// A copy renamed (a second download is "资料(1).run") restores its folder under its own name,
// and never so much as looks into the folder of the original name.
TEST_F(DecryptCommand, RenamedCopyRestoresUnderItsOwnNameAndLeavesTheOriginalAlone) {
  const fs::path exe = Pack("资料", "资料.run");
  // Renamed as a second download would be; the folder to restore becomes "资料(1)".
  fs::rename(exe, run_ / "资料(1).run");
  fs::create_directories(run_ / "资料");
  WriteFile(run_ / "资料" / "readme.txt", "edited by the user");
  // A folder's modification time changes when entries are added to it or removed from it, so an
  // equal time shows none were.
  const auto before = fs::last_write_time(run_ / "资料");
  EXPECT_EQ(Press(command_, run_ / "资料(1).run", "pw"), TDecryptOutcome::Success);
  EXPECT_EQ(Snapshot(run_ / "资料(1)"), Snapshot(Original("资料")));
  EXPECT_EQ(Snapshot(run_ / "资料"),
            (std::map<std::string, std::string>{{"readme.txt", "edited by the user"}}));
  EXPECT_EQ(fs::last_write_time(run_ / "资料"), before);
}

// A run killed outright leaves its staging folder; the next run of the copy removes it (only
// one of a process that is gone) and restores as usual.
TEST_F(DecryptCommand, StagingFoldersOfKilledRunsAreRemovedByTheNextRun) {
  const fs::path exe = Pack("photos", "photos.run");
  // Staging folders are named ".<folder>.restoring-<pid>-<suffix>"; 999999999 is taken as the id
  // of a process that is gone, and the test's own pid as one still alive.
  const fs::path dead = run_ / ".photos.restoring-999999999-abcdef";
  const fs::path living = run_ / (".photos.restoring-" + std::to_string(::getpid()) + "-abcdef");
  const fs::path other = run_ / ".other.restoring-999999999-abcdef";
  // Each holds a half-written file, as a killed extraction could leave.
  for (const fs::path& left : {dead, living, other}) {
    fs::create_directories(left / "子目录");
    WriteFile(left / "子目录" / "data.bin", "half a file");
  }
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Success);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(living)) << "a staging folder of a process still running is its own";
  EXPECT_TRUE(fs::exists(other)) << "another folder's staging is not this run's business";
  EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
}

TEST_F(DecryptCommand, SecondPressWhileRunningDoesNothing) {
  const fs::path exe = Pack("photos", "photos.run");
  std::vector<TDecryptOutcome> secondPresses;
  // Up to three more presses are made from inside the running extraction's message pumps.
  ui_.OnProcessMessages = [&] {
    if (secondPresses.size() < 3) secondPresses.push_back(Press(command_, exe, "pw"));
  };
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Success);
  ASSERT_FALSE(secondPresses.empty()) << "the extraction handled pending events";
  for (TDecryptOutcome o : secondPresses) EXPECT_EQ(o, TDecryptOutcome::Ignored);
  // An ignored press leaves the program running.
  EXPECT_FALSE(EndsTheProgram(TDecryptOutcome::Ignored));
  // Only the first press shows a box.
  ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
  EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
}

TEST_F(DecryptCommand, CancelMidRunStopsAndCleansUp) {
  const fs::path exe = Pack("photos", "photos.run");
  bool canceled = false;
  // Cancels once, in the first message pump the extraction handles.
  ui_.OnProcessMessages = [&] {
    if (!canceled) command_.Cancel();
    canceled = true;
  };
  const TDecryptOutcome outcome = Press(command_, exe, "pw");
  ASSERT_TRUE(canceled);
  EXPECT_EQ(outcome, TDecryptOutcome::Canceled);
  EXPECT_TRUE(EndsTheProgram(outcome));
  EXPECT_TRUE(ui_.Boxes.empty()) << "the user stopped it: no box follows";
  EXPECT_FALSE(fs::exists(run_ / "photos")) << "the half-restored folder is removed";
  EXPECT_FALSE(view_.WindowVisible);
  EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
  // Running is false again once Run returns.
  EXPECT_FALSE(command_.Running());
}

TEST_F(DecryptCommand, CancelOutsideARunChangesNothing) {
  const fs::path exe = Pack("photos", "photos.run");
  // A cancel before any run does not carry over to the next one.
  command_.Cancel();
  EXPECT_EQ(Press(command_, exe, "pw"), TDecryptOutcome::Success);
  EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
}

}  // namespace
