// The encrypt command without a display: what it refuses and how it says so, the question
// before replacing a copy, packing on its worker while the view waits, the check that must
// pass before the folder is deleted, and a cancel that leaves nothing behind.

#include "app/encrypt_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/encrypt_messages.h"
#include "tests/app/app_test_support.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::Snapshot;
using app_testing::TRecordingUserInterface;
using testing_support::ReadFile;
using testing_support::WriteFile;

class TRecordingEncryptView : public TEncryptView {
 public:
  void PackingStarted() override { Steps.push_back("started"); }
  void SetProgress(uint64_t done, uint64_t total) override { Progress.emplace_back(done, total); }
  void WaitForEvents(double) override {
    if (OnWait) OnWait();
    std::this_thread::yield();
  }
  void PackingEnded() override { Steps.push_back("ended"); }
  void ReturnFocusToPassword() override { Steps.push_back("focus"); }

  std::vector<std::string> Steps;
  std::vector<std::pair<uint64_t, uint64_t>> Progress;
  std::function<void()> OnWait;
};

class EncryptCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUserInterface(&ui_);
    app_testing::MakeSampleFolder(folder_);
    original_ = Snapshot(folder_);
  }
  void TearDown() override { SetUserInterface(nullptr); }

  TEncryptRequest Request(const std::string& password = "pass word") const {
    TEncryptRequest request;
    request.Folder = folder_.string();
    request.Password = request.Confirmation = password;
    request.Program = ZR_FOLDER_DECRYPT;
    return request;
  }
  // What zipread restores from the copy with the password.
  std::map<std::string, std::string> Restored(const std::string& password) {
    return app_testing::RestoredByZipread(output_, password, dir_.Path() / "restored", "资料");
  }
  // Files beside the folder other than the folder itself.
  std::vector<std::string> Beside() const { return app_testing::NamesBeside(folder_); }

  testing_support::TempDir dir_;
  fs::path folder_ = dir_.Path() / "资料";
  fs::path output_ = dir_.Path() / "资料.run";
  std::map<std::string, std::string> original_;
  TRecordingUserInterface ui_;
  TRecordingEncryptView view_;
  TEncryptCommand command_{view_};
};

struct TRefusal {
  const char* Name;
  const char* Folder;  // relative to the scratch folder; nullptr: the sample folder
  const char* Password;
  const char* Confirmation;
  bool FocusPassword;
};

const TRefusal kRefusals[] = {
    {"no folder", "", "pass word", "pass word", false},
    {"missing folder", "gone", "pass word", "pass word", false},
    {"empty password", nullptr, "", "", true},
    {"blank password", nullptr, "   ", "   ", true},
    {"passwords differ", nullptr, "pass word", "pass wort", true},
};

TEST_F(EncryptCommand, RefusesWithTheReasonAndWritesNothing) {
  const std::vector<std::string> expected = {
      encrypt_msg::kNoFolder, encrypt_msg::FolderMissing((dir_.Path() / "gone").string()),
      encrypt_msg::kPasswordEmpty, encrypt_msg::kPasswordEmpty, encrypt_msg::kPasswordsDiffer};
  for (size_t i = 0; i < std::size(kRefusals); ++i) {
    const TRefusal& c = kRefusals[i];
    SCOPED_TRACE(c.Name);
    ui_.Boxes.clear();
    view_.Steps.clear();
    TEncryptRequest request = Request();
    if (c.Folder != nullptr) request.Folder = *c.Folder ? (dir_.Path() / c.Folder).string() : "";
    request.Password = c.Password;
    request.Confirmation = c.Confirmation;
    EXPECT_EQ(command_.Run(request), TEncryptOutcome::Refused);
    ASSERT_EQ(ui_.Boxes.size(), 1u);
    EXPECT_EQ(ui_.Boxes[0].Caption, encrypt_msg::kError);
    EXPECT_EQ(ui_.Boxes[0].Text, expected[i]);
    EXPECT_EQ(view_.Steps,
              c.FocusPassword ? std::vector<std::string>{"focus"} : std::vector<std::string>{});
    EXPECT_TRUE(Beside().empty());
    EXPECT_EQ(Snapshot(folder_), original_);
  }
}

TEST_F(EncryptCommand, PacksAReadableCopyWithEitherCipher) {
  for (const TPackCipher cipher : {TPackCipher::Aes256, TPackCipher::ZipCrypto}) {
    SCOPED_TRACE(static_cast<int>(cipher));
    fs::remove(output_);
    fs::remove_all(dir_.Path() / "restored");
    ui_.Boxes.clear();
    TEncryptRequest request = Request();
    request.Cipher = cipher;
    EXPECT_EQ(command_.Run(request), TEncryptOutcome::Packed);
    ASSERT_EQ(ui_.Boxes.size(), 1u);
    EXPECT_EQ(ui_.Boxes[0].Caption, encrypt_msg::kNotice);
    EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::Packed(output_.string()));
    EXPECT_EQ(Restored("pass word"), original_);
    EXPECT_EQ(Snapshot(folder_), original_) << "the folder stays when not asked to go";
    EXPECT_EQ(CheckPackedCopy(output_.string(), "pass word", 7, nullptr), TCopyCheck::Whole);
    EXPECT_EQ(CheckPackedCopy(output_.string(), "pass wort", 7, nullptr), TCopyCheck::Damaged);
    EXPECT_EQ(CheckPackedCopy(output_.string(), "pass word", 8, nullptr), TCopyCheck::Damaged)
        << "an entry missing is damage";
    EXPECT_EQ(view_.Steps.front(), "started");
    EXPECT_EQ(view_.Steps.back(), "ended");
    EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
  }
}

TEST_F(EncryptCommand, AsksBeforeReplacingAndNoKeepsTheCopy) {
  WriteFile(output_, "an earlier copy");
  EXPECT_EQ(command_.Run(Request()), TEncryptOutcome::Declined);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::ReplaceOutput(output_.string()));
  EXPECT_EQ(ui_.Boxes[0].Flags & MB_BUTTONMASK, MB_YESNO);
  EXPECT_EQ(ReadFile(output_), "an earlier copy");
  EXPECT_EQ(Beside(), std::vector<std::string>{"资料.run"});

  ui_.Answer = IDYES;
  EXPECT_EQ(command_.Run(Request()), TEncryptOutcome::Packed);
  EXPECT_EQ(Restored("pass word"), original_);
}

TEST_F(EncryptCommand, DeletesTheFolderOnlyAfterTheCopyChecksWhole) {
  testing_support::TempDir elsewhere;
  WriteFile(elsewhere.Path() / "kept.txt", "not in the folder");
  fs::create_directories(elsewhere.Path() / "kept");
  WriteFile(elsewhere.Path() / "kept" / "inner.txt", "nor this");
  fs::create_symlink(elsewhere.Path() / "kept.txt", folder_ / "file-link");
  fs::create_symlink(elsewhere.Path() / "kept", folder_ / "子目录" / "folder-link");
  TEncryptRequest request = Request();
  request.DeleteFolder = true;
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::PackedAndDeleted);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_)));
  EXPECT_EQ(ReadFile(elsewhere.Path() / "kept.txt"), "not in the folder")
      << "links went, never what they point to";
  EXPECT_EQ(ReadFile(elsewhere.Path() / "kept" / "inner.txt"), "nor this");
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::PackedAndDeleted(output_.string()));
  Restored("pass word");
  EXPECT_EQ(fs::read_symlink(dir_.Path() / "restored" / "资料" / "file-link"),
            elsewhere.Path() / "kept.txt");
  EXPECT_EQ(Beside(), (std::vector<std::string>{"restored", "资料.run"}))
      << "the check's archive is gone";
}

// A fifo has no place in a ZIP archive; deleting the folder would lose it, so the folder stays.
TEST_F(EncryptCommand, AFolderHoldingWhatNoCopyCarriesIsKept) {
  ASSERT_EQ(::mkfifo((folder_ / "子目录" / "pipe").c_str(), 0600), 0);
  TEncryptRequest request = Request();
  request.DeleteFolder = true;
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::KeptIncomplete);
  EXPECT_EQ(fs::status(folder_ / "子目录" / "pipe").type(), fs::file_type::fifo);
  fs::remove(folder_ / "子目录" / "pipe");  // a snapshot would wait on it for a writer
  EXPECT_EQ(Snapshot(folder_), original_);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Caption, encrypt_msg::kNotice);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::KeptIncomplete(output_.string(), folder_.string()));
  EXPECT_EQ(Restored("pass word"), original_) << "the copy holds everything but the fifo";
}

TEST_F(EncryptCommand, ADamagedCopyKeepsTheFolder) {
  TEncryptRequest request = Request();
  request.DeleteFolder = true;
  // One byte of the big file's data, in the middle of the archive behind the program.
  command_.BeforeCheck = [](const std::string& output) {
    std::string bytes = ReadFile(output);
    const size_t program = fs::file_size(ZR_FOLDER_DECRYPT);
    bytes[program + (bytes.size() - program) / 2] ^= 0x20;
    WriteFile(output, bytes);
  };
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::CheckFailed);
  EXPECT_EQ(Snapshot(folder_), original_);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Caption, encrypt_msg::kError);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::CheckFailed(output_.string()));
  EXPECT_TRUE(Beside().empty()) << "neither the damaged copy nor the check's archive stays";
}

TEST_F(EncryptCommand, ACancelWhilePackingLeavesNothing) {
  WriteFile(folder_ / "big.bin", std::string(2 << 20, 'b'));
  std::atomic<bool> canceled = false;
  // The packing waits at its first chunk until the view has canceled: no race decides.
  command_.AfterChunk = [&] {
    while (!canceled) std::this_thread::yield();
  };
  view_.OnWait = [&] {
    command_.Cancel();
    canceled = true;
  };
  TEncryptRequest request = Request();
  request.DeleteFolder = true;
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::Canceled);
  EXPECT_TRUE(ui_.Boxes.empty());
  EXPECT_TRUE(Beside().empty());
  EXPECT_TRUE(fs::exists(folder_ / "big.bin"));
  EXPECT_FALSE(command_.Running());
}

// A disk of its own that fills up while the copy is written: the 错误 box names the copy and
// the full disk, and neither the copy nor its partial file stays. Needs a tmpfs mount (root).
TEST_F(EncryptCommand, AFullDiskIsReportedAndLeavesNothing) {
  const fs::path disk = dir_.Path() / "disk";
  fs::create_directories(disk);
  const std::string size = std::to_string(fs::file_size(ZR_FOLDER_DECRYPT) + (1 << 20));
  if (testing_support::RunShell("mount -t tmpfs -o size=" + size + " tmpfs " + Quote(disk))
          .exitCode != 0)
    GTEST_SKIP() << "no tmpfs could be mounted";
  const fs::path folder = disk / "资料";
  fs::create_directories(folder);
  std::string noise;
  uint32_t x = 2463534242u;
  for (int i = 0; i < (600 << 10); ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise.push_back(static_cast<char>(x));
  }
  WriteFile(folder / "noise.bin", noise);  // deflate cannot shrink it
  TEncryptRequest request = Request();
  request.Folder = folder.string();
  const TEncryptOutcome outcome = command_.Run(request);
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(disk)) left.push_back(item.path().string());
  testing_support::RunShell("umount " + Quote(disk));
  EXPECT_EQ(outcome, TEncryptOutcome::Failed);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Caption, encrypt_msg::kError);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::WriteFailed((disk / "资料.run").string()));
  EXPECT_EQ(left, std::vector<std::string>{folder.string()});
}

}  // namespace
