// The decrypt command on a failing disk: the disk fills up or refuses to be written while the
// folder is restored, the copy cannot be read or is cut short while its archive is read. Each
// run ends with an error box (the write-failure box for a disk that did not take the folder; the
// failure box, or the wrong password box where the reader skips an encrypted entry for a failed
// CRC, for a copy that cannot be read), removes the staging folder, leaves no file open, and
// never touches what the user had.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>

#include "app/decrypt_command.h"
#include "tests/app/app_test_support.h"
#include "tests/fault_disk.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::SystemPath;
using app_testing::TRecordingUserInterface;
using testing_support::TempDir;
using testing_support::TFaultDisk;
using testing_support::WriteFile;

class DecryptFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUserInterface(&ui_);
    fs::create_directories(run_);
    WriteFile(dir_.Path() / "program", "program stand-in" + std::string(4, '\0'));
    const fs::path source = dir_.Path() / "src" / "photos";
    app_testing::MakeSampleFolder(source);
    // Bytes that deflate hardly at all, more than the reader takes from the archive at once,
    // packed after data.bin: the archive is still read once data.bin is restored.
    std::string noise(512 * 1024, '\0');
    uint32_t x = 2463534242u;
    for (char& c : noise) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    WriteFile(source / "子目录" / "noise.bin", noise);
    // Entry by entry, so that the archive is still being read while the folder is restored.
    ASSERT_EQ(RunFolderEncrypt(Quote(source) + " -p pw --cipher aes256 -o " + Quote(exe_) +
                               " --program " + Quote(dir_.Path() / "program")),
              0);
  }
  void TearDown() override { SetUserInterface(nullptr); }

  // Presses the decrypt button with the password; beforeFile runs as each file is started,
  // with the leaf name of its destination.
  void Decrypt(const std::function<void(const std::string&)>& beforeFile) {
    app_testing::TRecordingView view;
    TDecryptCommand command(view);
    const TStartUnZipEvent own = command.UnZip1.OnStartUnZip;
    command.UnZip1.OnStartUnZip = [&](TUnZip& sender, int32_t index, std::string& fName,
                                      bool& skip) {
      if (beforeFile) beforeFile(fs::path(ToOsPath(fName)).filename().string());
      if (own) own(sender, index, fName, skip);
    };
    outcome_ = command.Run(SystemPath(exe_), "pw");
  }

 public:
  TempDir dir_;
  fs::path run_ = dir_.Path() / "run";
  fs::path exe_ = run_ / "photos.run";
  fs::path folder_ = run_ / "photos";
  TRecordingUserInterface ui_;
  TFaultDisk disk_;
  TDecryptOutcome outcome_ = TDecryptOutcome::Ignored;
};

constexpr const char* kFailure = "该文件没有发现有加密的文件夹！";
constexpr const char* kWriteFailure = "磁盘已满或没有写入权限！";
// Encrypted data that end early or cannot be read: which of the two boxes comes depends on
// the packer's cipher. Traditionally encrypted data fail their CRC check, which for an
// encrypted entry is the wrong-password skip; AES data carry their own authentication and
// show as damaged. Either way an error box and nothing left behind.
constexpr const char* kNothingExtracted = "文件夹密码错误或你加密的文件夹没有内容！";
constexpr const char* kDamagedData = "*damaged*";

struct FaultCase {
  const char* what;
  // Sets the fault up; may return what runs as each file is started.
  std::function<std::function<void(const std::string&)>(DecryptFaults&)> arrange;
  const char* box;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class DecryptFault : public DecryptFaults, public ::testing::WithParamInterface<FaultCase> {};

using TBeforeFile = std::function<void(const std::string&)>;

const FaultCase kFaults[] = {
    {"DiskFullInsideARestoredFile",
     [](DecryptFaults& f) -> TBeforeFile {
       f.disk_.OnWrite = TFaultDisk::FillsUp("data.bin", 100000);
       return nullptr;
     },
     kWriteFailure},
    {"DiskFullForASmallFileOnClose",
     [](DecryptFaults& f) -> TBeforeFile {
       f.disk_.OnWrite = TFaultDisk::FillsUp("readme.txt", 0);
       return nullptr;
     },
     kWriteFailure},
    {"QuotaUsedUp",
     [](DecryptFaults& f) -> TBeforeFile {
       f.disk_.OnWrite = [](const std::string& name, int32_t&) {
         return name.find("合同.txt") != std::string::npos ? EDQUOT : 0;
       };
       return nullptr;
     },
     kWriteFailure},
    {"ReadOnlyFileSystem",
     [](DecryptFaults& f) -> TBeforeFile {
       f.disk_.OnWrite = [](const std::string&, int32_t&) { return EROFS; };
       return nullptr;
     },
     kWriteFailure},
    {"ReadErrorInTheArchive",
     [](DecryptFaults& f) -> TBeforeFile {
       auto armed = std::make_shared<bool>(false);
       f.disk_.OnRead = [armed](const std::string& name, int32_t&) {
         return *armed && name.ends_with(".run") ? EIO : 0;
       };
       return [armed](const std::string& leaf) { *armed = *armed || leaf == "data.bin"; };
     },
     kDamagedData},
    {"ArchiveCutShortWhileRead",
     [](DecryptFaults& f) -> TBeforeFile {
       const fs::path copy = f.exe_;
       return [copy](const std::string& leaf) {
         if (leaf == "data.bin") fs::resize_file(copy, fs::file_size(copy) / 3);
       };
     },
     kDamagedData},
};

TEST_P(DecryptFault, EndsWithAnErrorBoxAndRemovesWhatWasRestored) {
  Decrypt(GetParam().arrange(*this));
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  if (GetParam().box == kDamagedData) {
    EXPECT_TRUE(ui_.Boxes[0].Text == kNothingExtracted || ui_.Boxes[0].Text == kFailure)
        << ui_.Boxes[0].Text;
  } else {
    EXPECT_EQ(ui_.Boxes[0].Text, GetParam().box);
  }
  EXPECT_EQ(ui_.Boxes[0].Caption, "错误");
  EXPECT_EQ(ui_.Boxes[0].Flags, 0x10u);
  EXPECT_FALSE(fs::exists(folder_)) << "the half-restored folder is removed";
  EXPECT_EQ(app_testing::NamesBeside(folder_), std::vector<std::string>{"photos.run"})
      << "and so is its staging folder";
  EXPECT_EQ(disk_.OpenFiles(), std::vector<std::string>{});
  EXPECT_TRUE(EndsTheProgram(outcome_));
  EXPECT_TRUE(fs::exists(exe_)) << "the copy stays for another try";
}

INSTANTIATE_TEST_SUITE_P(Faults, DecryptFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.what); });

// A folder the user may not write in: nothing can be staged there, and the box says why.
TEST_F(DecryptFaults, FolderThatMayNotBeWrittenSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes in any folder";
  fs::permissions(run_, fs::perms::owner_read | fs::perms::owner_exec);
  Decrypt(nullptr);
  fs::permissions(run_, fs::perms::owner_all);
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, kWriteFailure);
  EXPECT_EQ(ui_.Boxes[0].Caption, "错误");
  EXPECT_EQ(app_testing::NamesBeside(folder_), std::vector<std::string>{"photos.run"});
  EXPECT_EQ(disk_.OpenFiles(), std::vector<std::string>{});
}

}  // namespace
