#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "app/application.h"
#include "app/frm_main.h"
#include "tests/app/app_test_support.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::Snapshot;
using app_testing::SystemPath;
using app_testing::TRecordingUserInterface;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kZeroTrailer(4, '\0');
const std::string kProgram =
    "\x7f"
    "ELF stand-in for the program" +
    kZeroTrailer;

std::string Trailer(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

class DecryptCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUserInterface(&ui_);
    Application().ResetTerminated();
    fs::create_directories(run_);
    WriteFile(dir_.Path() / "program", kProgram);
  }
  void TearDown() override {
    SetUserInterface(nullptr);
    Application().SetExeName("");
  }

  // Packs a sample folder of that name into run_/exeName with folder-encrypt.
  fs::path Pack(const std::string& folder, const std::string& exeName,
                const std::string& password = "pw") {
    const fs::path source = dir_.Path() / "src" / folder;
    app_testing::MakeSampleFolder(source);
    const fs::path exe = run_ / exeName;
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

  void Press(TfrmMain& window, const fs::path& exe, const std::string& typed) {
    Application().SetExeName(SystemPath(exe));
    window.show();
    window.Edit1->setText(QString::fromStdString(typed));
    QTest::mouseClick(window.Button1, Qt::LeftButton);
  }

  void ExpectOneBox(const std::string& text, const std::string& caption, uint32_t flags) {
    ASSERT_EQ(ui_.Boxes.size(), 1u);
    EXPECT_EQ(ui_.Boxes[0].Text, text);
    EXPECT_EQ(ui_.Boxes[0].Caption, caption);
    EXPECT_EQ(ui_.Boxes[0].Flags, flags);
  }

  TempDir dir_;
  fs::path run_ = dir_.Path() / "run";
  TRecordingUserInterface ui_;
};

constexpr uint32_t kErrorBox = 0x10;
constexpr uint32_t kNoticeBox = 0x40;

TEST_F(DecryptCommand, RightPasswordRestoresTheFolderAndReportsSuccess) {
  const fs::path exe = Pack("资料", "资料.run", "secret");
  TfrmMain window;
  std::vector<int> positions;
  QObject::connect(window.ProgressBar1, &QProgressBar::valueChanged,
                   [&](int value) { positions.push_back(value); });
  Press(window, exe, "secret");
  ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
  EXPECT_EQ(Snapshot(run_ / "资料"), Snapshot(Original("资料")));
  EXPECT_FALSE(fs::exists(run_ / "资料" / "资料.vkf")) << "the temporary archive is removed";
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(window.isVisible()) << "the window is hidden before the box";
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 100) << "the progress bar reaches 100";
  EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
  EXPECT_NE(std::find(ui_.Cursors.begin(), ui_.Cursors.end(), TCursor::crHourGlass),
            ui_.Cursors.end());
}

TEST_F(DecryptCommand, RestoredFilesKeepTheirModificationTimes) {
  const fs::path exe = Pack("photos", "photos.run");
  const fs::path file = Original("photos") / "readme.txt";
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24 * 400));
  ASSERT_EQ(RunFolderEncrypt(Quote(Original("photos")) + " -p pw -f -o " + Quote(exe) +
                             " --program " + Quote(dir_.Path() / "program")),
            0);
  TfrmMain window;
  Press(window, exe, "pw");
  const auto restored = fs::last_write_time(run_ / "photos" / "readme.txt");
  const auto original = fs::last_write_time(file);
  EXPECT_LE(std::chrono::abs(restored - original), std::chrono::seconds(2));
}

TEST_F(DecryptCommand, SeveralDotsNameTheFolderBeforeTheFirst) {
  const fs::path exe = Pack("photos", "photos.2024.exe");
  TfrmMain window;
  Press(window, exe, "pw");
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
    ui_.Boxes.clear();
    fs::remove_all(dir_.Path() / "src");
    fs::remove_all(run_ / "photos");
    fs::remove(run_ / "photos.run");
    const fs::path exe = Pack("photos", "photos.run", c.Packed);
    TfrmMain window;
    Press(window, exe, c.Typed);
    ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
    EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
  }
}

TEST_F(DecryptCommand, WrongPasswordLeavesNoFolderEvenWithDirectoryEntries) {
  // folder-encrypt stores directory entries, which need no password and count
  // as extracted: the run must still report the wrong password.
  const fs::path exe = Pack("photos", "photos.run", "right");
  TfrmMain window;
  Press(window, exe, "wrong");
  ExpectOneBox("文件夹密码错误或你加密的文件夹没有内容！", "错误", kErrorBox);
  EXPECT_FALSE(fs::exists(run_ / "photos"));
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(DecryptCommand, ArchiveWithoutEntriesReportsNothingExtracted) {
  const std::string endRecord = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  // A lone end record, and nothing but a trailer (N = 4: an empty archive file).
  for (const std::string& archive : {endRecord, std::string()}) {
    SCOPED_TRACE(archive.size());
    ui_.Boxes.clear();
    const fs::path exe =
        Carrying("photos.run", archive + Trailer(static_cast<uint32_t>(archive.size() + 4)));
    TfrmMain window;
    Press(window, exe, "pw");
    ExpectOneBox("文件夹密码错误或你加密的文件夹没有内容！", "错误", kErrorBox);
    EXPECT_FALSE(fs::exists(run_ / "photos"));
  }
}

TEST_F(DecryptCommand, ExistingFolderIsRefusedAndLeftUntouched) {
  const fs::path exe = Pack("photos", "photos.run");
  for (const char* typed : {"pw", ""}) {
    SCOPED_TRACE(typed);
    ui_.Boxes.clear();
    Application().ResetTerminated();
    fs::create_directories(run_ / "photos");
    WriteFile(run_ / "photos" / "mine.txt", "keep me");
    TfrmMain window;
    Press(window, exe, typed);
    ExpectOneBox("在该目录下已经存在 photos 文件夹，请把它改名后再解密！", "错误", kErrorBox);
    EXPECT_EQ(Snapshot(run_ / "photos").size(), 1u);
    EXPECT_EQ(ReadFile(run_ / "photos" / "mine.txt"), "keep me");
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(DecryptCommand, NameWithoutDotIsRefusedAsAnExistingFolder) {
  const fs::path exe = Carrying("photos", "");
  TfrmMain window;
  Press(window, exe, "pw");
  ExpectOneBox("在该目录下已经存在  文件夹，请把它改名后再解密！", "错误", kErrorBox);
  EXPECT_TRUE(fs::exists(exe));
}

TEST_F(DecryptCommand, EmptyPasswordAsksAgainAndKeepsTheWindowOpen) {
  const fs::path exe = Pack("photos", "photos.run");
  for (const char* typed : {"", "   ", "\t "}) {
    SCOPED_TRACE(std::string("typed \"") + typed + "\"");
    ui_.Boxes.clear();
    TfrmMain window;
    window.activateWindow();
    Press(window, exe, typed);
    ExpectOneBox("请先输入文件夹密码！", "提示", kNoticeBox);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(Application().Terminated());
    EXPECT_FALSE(fs::exists(run_ / "photos")) << "nothing is created before a password is given";
    EXPECT_EQ(window.Edit1->selectedText(), window.Edit1->text());
  }
}

TEST_F(DecryptCommand, EmptyPasswordThenRightOneSucceeds) {
  const fs::path exe = Pack("photos", "photos.run");
  TfrmMain window;
  Press(window, exe, "");
  Press(window, exe, "pw");
  ASSERT_EQ(ui_.Boxes.size(), 2u);
  EXPECT_EQ(ui_.Boxes[1].Text, "文件夹已经成功解密！");
  EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
}

struct TFailureCase {
  const char* Name;
  std::string Appended;
};

class DecryptCommandFailure : public DecryptCommand,
                              public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(DecryptCommandFailure, ReportsNoEncryptedFolderAndLeavesNothingBehind) {
  const fs::path exe = Carrying("photos.run", GetParam().Appended);
  TfrmMain window;
  Press(window, exe, "pw");
  ExpectOneBox("该文件没有发现有加密的文件夹！", "错误", kErrorBox);
  EXPECT_FALSE(fs::exists(run_ / "photos"));
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(window.isVisible());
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
  fs::copy_file(ZR_FOLDER_DECRYPT, exe);
  TfrmMain window;
  Press(window, exe, "pw");
  ExpectOneBox("该文件没有发现有加密的文件夹！", "错误", kErrorBox);
  EXPECT_FALSE(fs::exists(run_ / "photos"));
}

TEST_F(DecryptCommand, PlainFileInTheFoldersPlaceFailsAndIsKept) {
  const fs::path exe = Pack("photos", "photos.run");
  WriteFile(run_ / "photos", "a plain file, not a folder");
  TfrmMain window;
  Press(window, exe, "pw");
  ExpectOneBox("该文件没有发现有加密的文件夹！", "错误", kErrorBox);
  ASSERT_TRUE(fs::is_regular_file(run_ / "photos"));
  EXPECT_EQ(ReadFile(run_ / "photos"), "a plain file, not a folder");
}

TEST_F(DecryptCommand, SecondPressWhileRunningDoesNothing) {
  const fs::path exe = Pack("photos", "photos.run");
  TfrmMain window;
  int pressesDuringRun = 0;
  ui_.OnProcessMessages = [&] {
    if (pressesDuringRun++ < 3) QTest::mouseClick(window.Button1, Qt::LeftButton);
  };
  Press(window, exe, "pw");
  EXPECT_GT(pressesDuringRun, 0) << "the extraction handled pending events";
  ExpectOneBox("文件夹已经成功解密！", "提示", kNoticeBox);
  EXPECT_EQ(Snapshot(run_ / "photos"), Snapshot(Original("photos")));
}

TEST_F(DecryptCommand, ClosingTheWindowMidRunStopsAndCleansUp) {
  const fs::path exe = Pack("photos", "photos.run");
  TfrmMain window;
  bool closed = false;
  ui_.OnProcessMessages = [&] {
    if (!closed) closed = window.close() || true;
  };
  Press(window, exe, "pw");
  ASSERT_TRUE(closed);
  EXPECT_TRUE(ui_.Boxes.empty()) << "the user closed the window: no box follows";
  EXPECT_FALSE(fs::exists(run_ / "photos")) << "the half-restored folder is removed";
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
}

TEST_F(DecryptCommand, CloseBoxWhileRunningIsTheSameAsTheCloseButton) {
  const fs::path exe = Pack("photos", "photos.run");
  TfrmMain window;
  bool clicked = false;
  ui_.OnProcessMessages = [&] {
    if (!clicked) {
      clicked = true;
      QTest::mouseClick(window.Button2, Qt::LeftButton);
    }
  };
  Press(window, exe, "pw");
  EXPECT_TRUE(ui_.Boxes.empty());
  EXPECT_FALSE(fs::exists(run_ / "photos"));
  EXPECT_TRUE(Application().Terminated());
}

}  // namespace
