// The encrypt command without a display: what it refuses and how it says so, the question
// before replacing a copy, packing on its worker while the view waits, the check that must
// pass before the folder is deleted, and a cancel that leaves nothing behind.

#include "app/encrypt_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/encrypt_messages.h"
#include "tests/app/app_test_support.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
// Strong enough to go without the weak password's question.
const char* const kStrong = "Gq7#vLp2 tR9x";
using app_testing::Quote;
using app_testing::Snapshot;
using app_testing::TRecordingUserInterface;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Records every call the command makes on its view. Steps keeps their order, Progress keeps each
// bar update as it came, and OnWait lets a test act from the view's side each time the command
// waits for events while packing runs.
class TRecordingEncryptView : public TEncryptView {
 public:
  void PackingStarted() override { Steps.push_back("started"); }
  void SetProgress(int percent, const std::string& text) override {
    Progress.emplace_back(percent, text);
  }
  // The timeout is ignored. OnWait runs before the yield, so a test can cancel or inspect from the
  // waiting thread while the worker goes on.
  void WaitForEvents(double) override {
    if (OnWait) OnWait();
    std::this_thread::yield();
  }
  void PackingEnded() override { Steps.push_back("ended"); }
  void ReturnFocusToPassword() override { Steps.push_back("focus"); }

  std::vector<std::string> Steps;
  std::vector<std::pair<int, std::string>> Progress;
  std::function<void()> OnWait;
};

// Each test gets a fresh scratch folder holding the sample folder, plus a Trash of its own under
// dataHome_. original_ is the snapshot taken before the command runs, so comparing against it
// shows the folder came through untouched.
class EncryptCommand : public ::testing::Test {
 protected:
  // XDG_DATA_HOME points the trash move at trash_, keeping deleted folders out of the real user's
  // Trash.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (dataHome_.Path() / "data").c_str(), 1);
    SetUserInterface(&ui_);
    app_testing::MakeSampleFolder(folder_);
    original_ = Snapshot(folder_);
  }
  // The recording interface dies with the fixture, so the pointer to it is cleared first. The
  // environment variable goes too, so later tests start without it.
  void TearDown() override {
    SetUserInterface(nullptr);
    ::unsetenv("XDG_DATA_HOME");
  }

  // Builds a request that passes every check. The folder exists, password and confirmation match,
  // and the program is the decrypt program that the copy carries ahead of its archive. Tests
  // change only the field under test.
  TEncryptRequest Request(const std::string& password = kStrong) const {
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

  testing_support::TempDir dir_, dataHome_;
  fs::path trash_ = dataHome_.Path() / "data" / "Trash";
  fs::path folder_ = dir_.Path() / "资料";
  fs::path output_ = dir_.Path() / "资料.run";
  std::map<std::string, std::string> original_;
  TRecordingUserInterface ui_;
  TRecordingEncryptView view_;
  // command_ takes view_ by reference. It is declared after view_, so members, built in
  // declaration order, construct it second.
  TEncryptCommand command_{view_};
};

// A case the command must refuse. Folder nullptr keeps the sample folder, "" leaves the folder
// field empty, and any other name is joined to the scratch folder. FocusPassword says whether the
// refusal must hand the focus back to the password field.
struct TRefusal {
  const char* Name;
  const char* Folder;  // relative to the scratch folder; nullptr: the sample folder
  const char* Password;
  const char* Confirmation;
  bool FocusPassword;
};

const TRefusal kRefusals[] = {
    {"no folder", "", kStrong, kStrong, false},
    {"missing folder", "gone", kStrong, kStrong, false},
    {"empty password", nullptr, "", "", true},
    {"blank password", nullptr, "   ", "   ", true},
    {"passwords differ", nullptr, kStrong, "Gq7#vLp2 tR9y", true},
};

TEST_F(EncryptCommand, RefusesWithTheReasonAndWritesNothing) {
  // Indexed in step with kRefusals, so the two lists must stay in the same order. The empty and
  // the blank password both expect kPasswordEmpty.
  const std::vector<std::string> expected = {
      encrypt_msg::kNoFolder, encrypt_msg::FolderMissing((dir_.Path() / "gone").string()),
      encrypt_msg::kPasswordEmpty, encrypt_msg::kPasswordEmpty, encrypt_msg::kPasswordsDiffer};
  for (size_t i = 0; i < std::size(kRefusals); ++i) {
    const TRefusal& c = kRefusals[i];
    SCOPED_TRACE(c.Name);
    // The fixture is shared by every case of the loop, so boxes and steps are cleared first. Each
    // refusal must then show exactly one box.
    ui_.Boxes.clear();
    view_.Steps.clear();
    TEncryptRequest request = Request();
    // An empty Folder string yields an empty request folder rather than the scratch folder itself.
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
  // Output and restored folder are removed before each cipher. Otherwise the existing copy would
  // raise the replace question, which the default answer declines, and zipread would restore over
  // the previous round.
  for (const TPackCipher cipher :
       {TPackCipher::Sealed, TPackCipher::Aes256, TPackCipher::ZipCrypto}) {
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
    EXPECT_EQ(Restored(kStrong), original_);
    EXPECT_EQ(Snapshot(folder_), original_) << "the folder stays when not asked to go";
    // The third argument is the entry count expected. 7 passes for the sample folder, while a
    // wrong password or a count of 8 both report Damaged.
    EXPECT_EQ(CheckPackedCopy(output_.string(), kStrong, 7, nullptr), TCopyCheck::Whole);
    EXPECT_EQ(CheckPackedCopy(output_.string(), "Gq7#vLp2 tR9y", 7, nullptr), TCopyCheck::Damaged);
    EXPECT_EQ(CheckPackedCopy(output_.string(), kStrong, 8, nullptr), TCopyCheck::Damaged)
        << "an entry missing is damage";
    EXPECT_EQ(view_.Steps.front(), "started");
    EXPECT_EQ(view_.Steps.back(), "ended");
    EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
  }
}

TEST_F(EncryptCommand, AsksBeforeReplacingAndNoKeepsTheCopy) {
  WriteFile(output_, "an earlier copy");
  // The recording interface answers no unless Answer is set. The existing copy therefore stays and
  // the outcome is Declined, with the copy the only thing beside the folder.
  EXPECT_EQ(command_.Run(Request()), TEncryptOutcome::Declined);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::ReplaceOutput(output_.string()));
  EXPECT_EQ(ui_.Boxes[0].Flags & MB_BUTTONMASK, MB_YESNO);
  EXPECT_EQ(ReadFile(output_), "an earlier copy");
  EXPECT_EQ(Beside(), std::vector<std::string>{"资料.run"});

  ui_.Answer = IDYES;
  EXPECT_EQ(command_.Run(Request()), TEncryptOutcome::Packed);
  EXPECT_EQ(Restored(kStrong), original_);
}

// Packing shows the share, the file and (after a second) the time left, and the check its own.
TEST_F(EncryptCommand, TheBarSaysHowFarItIsAndWhatItReads) {
  // 6 MiB in 48 chunks is 128 KiB per chunk. At 30 ms each the packing takes about 1.44 s, past
  // the second after which the time left appears.
  command_.AfterChunk = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
  WriteFile(folder_ / "big.bin", std::string(6 << 20, 'b'));  // 48 chunks: over a second
  TEncryptRequest request = Request();
  request.DeleteFolder = true;
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::PackedAndTrashed);
  ASSERT_FALSE(view_.Progress.empty());
  bool sawFile = false, sawTimeLeft = false, sawCheck = false;
  int last = 0;
  for (const auto& [percent, text] : view_.Progress) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    // The first ten bytes of the check's text mark its own reports. They are skipped, since the
    // check keeps its own share and would break the growing share of the packing.
    if (text.starts_with(encrypt_msg::Checking(0).substr(0, 10))) {
      sawCheck = true;
      continue;
    }
    // Each packing report starts with its share, for example "37%" for percent 37.
    EXPECT_TRUE(text.starts_with(std::to_string(percent) + "%")) << text;
    EXPECT_GE(percent, last) << "the share only grows while packing";
    last = percent;
    sawFile |= text.find("资料/big.bin") != std::string::npos;
    sawTimeLeft |= text.find("剩余") != std::string::npos;
  }
  EXPECT_TRUE(sawFile);
  EXPECT_TRUE(sawTimeLeft);
  EXPECT_TRUE(sawCheck);
}

// Below the weak bound the command asks first: no keeps nothing written and the focus in the
// password, yes packs.
TEST_F(EncryptCommand, AWeakPasswordIsUsedOnlyAfterAYes) {
  // With the default no, a weak password writes nothing and returns the focus to the password
  // field. The box text is built from the estimated strength of "123".
  EXPECT_EQ(command_.Run(Request("123")), TEncryptOutcome::Declined);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::WeakPassword(EstimatePasswordStrength("123")));
  EXPECT_NE(ui_.Boxes[0].Text.find("1000 万次"), std::string::npos) << "the rate is stated";
  EXPECT_EQ(ui_.Boxes[0].Flags & MB_BUTTONMASK, MB_YESNO);
  EXPECT_EQ(view_.Steps, std::vector<std::string>{"focus"});
  EXPECT_TRUE(Beside().empty());
  ui_.Answer = IDYES;
  EXPECT_EQ(command_.Run(Request("123")), TEncryptOutcome::Packed);
  EXPECT_EQ(Restored("123"), original_);
}

// Where no Trash can take the folder, it goes for good only after a yes.
TEST_F(EncryptCommand, WithoutATrashTheFolderGoesOnlyAfterAYes) {
  // The trash move is replaced by a stub. With NoTrash, the default no keeps the folder and the
  // outcome stays Packed. Two boxes come: the NoTrash question, then the packed notice.
  command_.MoveFolderToTrash = [](const std::string&) { return TTrashOutcome::NoTrash; };
  TEncryptRequest request = Request();
  request.DeleteFolder = true;
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::Packed);
  ASSERT_EQ(ui_.Boxes.size(), 2u);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::NoTrash(folder_.string()));
  EXPECT_EQ(ui_.Boxes[1].Text, encrypt_msg::Packed(output_.string()));
  EXPECT_EQ(Snapshot(folder_), original_);

  ui_.Boxes.clear();
  ui_.Answer = IDYES;
  // Answer stays IDYES from here on. It answers both the replace question for the copy left by the
  // first run and the question to delete for good.
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::PackedAndDeleted);
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_EQ(ui_.Boxes.back().Text, encrypt_msg::PackedAndDeleted(output_.string()));

  // The folder is made again because the previous run deleted it. A Failed trash move must then
  // leave it whole and report DeleteFailed.
  app_testing::MakeSampleFolder(folder_);
  command_.MoveFolderToTrash = [](const std::string&) { return TTrashOutcome::Failed; };
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::DeleteFailed);
  EXPECT_EQ(Snapshot(folder_), original_);
}

TEST_F(EncryptCommand, DeletesTheFolderOnlyAfterTheCopyChecksWhole) {
  testing_support::TempDir elsewhere;
  WriteFile(elsewhere.Path() / "kept.txt", "not in the folder");
  fs::create_directories(elsewhere.Path() / "kept");
  WriteFile(elsewhere.Path() / "kept" / "inner.txt", "nor this");
  // Links inside the folder point outside it. Moving the folder must take the links along and
  // leave their targets as they are, which read_symlink and the reads of kept.txt and inner.txt
  // check below.
  fs::create_symlink(elsewhere.Path() / "kept.txt", folder_ / "file-link");
  fs::create_symlink(elsewhere.Path() / "kept", folder_ / "子目录" / "folder-link");
  TEncryptRequest request = Request();
  request.DeleteFolder = true;
  EXPECT_EQ(command_.Run(request), TEncryptOutcome::PackedAndTrashed);
  // symlink_status also catches a dangling link left where the folder was.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_)));
  // In the Trash, whole, beside its .trashinfo naming where it was.
  EXPECT_EQ(fs::read_symlink(trash_ / "files" / "资料" / "file-link"),
            elsewhere.Path() / "kept.txt");
  // The trash info must name the original place, with the folder name percent-encoded in Path.
  EXPECT_NE(ReadFile(trash_ / "info" / "资料.trashinfo")
                .find("\nPath=" + folder_.parent_path().string() + "/%E8%B5%84%E6%96%99\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(elsewhere.Path() / "kept.txt"), "not in the folder")
      << "links went, never what they point to";
  EXPECT_EQ(ReadFile(elsewhere.Path() / "kept" / "inner.txt"), "nor this");
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::PackedAndTrashed(output_.string()));
  Restored(kStrong);
  EXPECT_EQ(fs::read_symlink(dir_.Path() / "restored" / "资料" / "file-link"),
            elsewhere.Path() / "kept.txt");
  // Only zipread's restore folder and the copy remain, so the temporary archive of the check was
  // deleted.
  EXPECT_EQ(Beside(), (std::vector<std::string>{"restored", "资料.run"}))
      << "the check's archive is gone";
}

// A fifo has no place in a ZIP archive; deleting the folder would lose it, so the folder stays.
TEST_F(EncryptCommand, AFolderHoldingWhatNoCopyCarriesIsKept) {
  // A fifo inside the folder cannot be packed. The folder is therefore kept, with a notice rather
  // than an error box.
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
  EXPECT_EQ(Restored(kStrong), original_) << "the copy holds everything but the fifo";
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
  // After a failed check the damaged copy itself is removed too, not only the folder kept.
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
  // Once Run returns, the worker has finished.
  EXPECT_FALSE(command_.Running());
}

// A disk of its own that fills up while the copy is written: the 错误 box names the copy and
// the full disk, and neither the copy nor its partial file stays. Needs a tmpfs mount (root).
TEST_F(EncryptCommand, AFullDiskIsReportedAndLeavesNothing) {
  const fs::path disk = dir_.Path() / "disk";
  fs::create_directories(disk);
  // The tmpfs is the program's size plus 1 MiB. The 614400-byte noise file already sits on it,
  // leaving program size plus 434176 bytes for the copy. That is less than the program plus the
  // incompressible noise, so the write must fail.
  const std::string size = std::to_string(fs::file_size(ZR_FOLDER_DECRYPT) + (1 << 20));
  if (testing_support::RunShell("mount -t tmpfs -o size=" + size + " tmpfs " + Quote(disk))
          .exitCode != 0)
    GTEST_SKIP() << "no tmpfs could be mounted";
  const fs::path folder = disk / "资料";
  fs::create_directories(folder);
  std::string noise;
  uint32_t x = 2463534242u;
  // xorshift32 gives bytes with no pattern deflate can use. 600 << 10 makes 614400 of them.
  for (int i = 0; i < (600 << 10); ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise.push_back(static_cast<char>(x));
  }
  WriteFile(folder / "noise.bin", noise);  // deflate cannot shrink it
  TEncryptRequest request = Request();
  request.Folder = folder.string();
  const TEncryptOutcome outcome = command_.Run(request);
  std::vector<std::string> left;
  // The disk is listed before unmounting, since afterwards only the empty mount point would be
  // seen.
  for (const auto& item : fs::directory_iterator(disk)) left.push_back(item.path().string());
  testing_support::RunShell("umount " + Quote(disk));
  EXPECT_EQ(outcome, TEncryptOutcome::Failed);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Caption, encrypt_msg::kError);
  EXPECT_EQ(ui_.Boxes[0].Text, encrypt_msg::WriteFailed((disk / "资料.run").string()));
  // Only the source folder may remain on the disk: no copy and no partial file.
  EXPECT_EQ(left, std::vector<std::string>{folder.string()});
}

}  // namespace
