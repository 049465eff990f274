// The packer under a disk that changes behind its back: a file that disappears or changes its
// size between the reading of the folder and the packing of its data ends the run with its
// name and leaves no output, not even a partial one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pack/folder_packer.h"
#include "platform/file_faults.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

// Removes the victim when the trigger file is opened for the nth time.
class TRemoveOnOpen : public TFileFaults {
 public:
  TRemoveOnOpen(std::string trigger, int nth, fs::path victim)
      : trigger_(std::move(trigger)), nth_(nth), victim_(std::move(victim)) {}
  void Opened(const std::string& fileName, THandle) override {
    if (fileName.ends_with(trigger_) && ++opened_ == nth_) fs::remove(victim_);
  }

 private:
  std::string trigger_;
  int nth_;
  fs::path victim_;
  int opened_ = 0;
};

// Packs folder with cipher while faults act on the disk; returns the packer's error, empty when
// it packed. The program it copies is a stand-in beside the folder.
std::string PackUnder(TFileFaults& faults, const fs::path& folder, TPackCipher cipher) {
  TPackRequest request;
  request.Folder = folder;
  request.Password = "password1";
  request.Program = folder.parent_path() / "program";
  request.Cipher = cipher;
  std::string message;
  SetFileFaults(&faults);
  try {
    PackFolder(request, nullptr);
  } catch (const EPackError& e) {
    message = e.what();
  }
  SetFileFaults(nullptr);
  return message;
}

// No output, not even a partial one: only the folder and the program stand beside each other.
void ExpectNoOutputBeside(const fs::path& folder) {
  for (const auto& item : fs::directory_iterator(folder.parent_path()))
    EXPECT_TRUE(item.path() == folder || item.path().filename() == "program") << item.path();
}

TEST(FolderEncryptFaults, AFileThatDisappearsWhilePackingEndsTheRunWithoutOutput) {
  TempDir dir;
  const fs::path folder = dir.Path() / "资料";
  fs::create_directories(folder);
  WriteFile(folder / "a.txt", "first");
  WriteFile(folder / "b.txt", "second");
  WriteFile(dir.Path() / "program", std::string(4, '\0'));
  for (const TPackCipher cipher : {TPackCipher::Aes256, TPackCipher::ZipCrypto}) {
    SCOPED_TRACE(static_cast<int>(cipher));
    WriteFile(folder / "b.txt", "second");
    // The user's own readable files are opened once, to be packed: b.txt is gone after a.txt
    // is opened.
    TRemoveOnOpen faults("a.txt", 1, folder / "b.txt");
    const std::string message = PackUnder(faults, folder, cipher);
    EXPECT_NE(message.find((folder / "b.txt").string() + " disappeared"), std::string::npos)
        << message;
    ExpectNoOutputBeside(folder);
  }
}

// Changes b.txt when a.txt is opened: both are small, so one worker reads them one after the
// other, b.txt after the change.
class TChangeOnOpen : public TFileFaults {
 public:
  TChangeOnOpen(fs::path victim, std::string content)
      : victim_(std::move(victim)), content_(std::move(content)) {}
  void Opened(const std::string& fileName, THandle) override {
    if (fileName.ends_with("a.txt")) WriteFile(victim_, content_);
  }

 private:
  fs::path victim_;
  std::string content_;
};

TEST(FolderEncryptFaults, ASmallFileThatChangesSizeWhilePackingEndsTheRunWithoutOutput) {
  TempDir dir;
  const fs::path folder = dir.Path() / "资料";
  fs::create_directories(folder);
  WriteFile(folder / "a.txt", "first");
  WriteFile(dir.Path() / "program", std::string(4, '\0'));
  const struct {
    const char* Name;
    std::string Content;
  } changes[] = {{"grows", "second and more"}, {"shrinks", "sec"}, {"empties", ""}};
  for (const TPackCipher cipher :
       {TPackCipher::Sealed, TPackCipher::Aes256, TPackCipher::ZipCrypto}) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::to_string(static_cast<int>(cipher)) + " " + change.Name);
      WriteFile(folder / "b.txt", "second");
      TChangeOnOpen faults(folder / "b.txt", change.Content);
      const std::string message = PackUnder(faults, folder, cipher);
      EXPECT_NE(message.find((folder / "b.txt").string() + " changed while"), std::string::npos)
          << message;
      ExpectNoOutputBeside(folder);
    }
  }
}

}  // namespace
