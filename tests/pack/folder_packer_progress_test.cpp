// The packer's progress and cancel: progress counts every byte it reads against a total known
// in advance, and a cancel between two chunks ends the run without leaving any output.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/folder_packer.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

class PackerProgress : public ::testing::TestWithParam<TPackCipher> {
 protected:
  // SetUp gives the folder 300000 + 5 + 0 = 300005 bytes over three files, one empty and one in a
  // subfolder. The four-byte program sits beside the folder, so it stays out of that total.
  void SetUp() override {
    fs::create_directories(folder_ / "sub");
    WriteFile(folder_ / "big.bin", std::string(300000, 'x'));
    WriteFile(folder_ / "sub" / "small.txt", "small");
    WriteFile(folder_ / "empty.txt", "");
    WriteFile(dir_.Path() / "program", std::string(4, '\0'));
    request_.Folder = folder_;
    request_.Password = "password1";
    request_.Program = dir_.Path() / "program";
    request_.Cipher = GetParam();
  }
  // Everything in the scratch directory but the folder and the program.
  std::vector<fs::path> Leftovers() const {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(dir_.Path()))
      if (item.path() != folder_ && item.path().filename() != "program")
        found.push_back(item.path());
    return found;
  }

  TempDir dir_;
  // This relies on dir_ being declared first, so dir_ is constructed before folder_ reads its
  // path; moving the declarations would read an unbuilt TempDir.
  fs::path folder_ = dir_.Path() / "folder";
  TPackRequest request_;
};

TEST_P(PackerProgress, CountsEveryByteReadUpToTheTotal) {
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  request_.OnProgress = [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); };
  const TPackResult result = PackFolder(request_, nullptr);
  EXPECT_TRUE(fs::exists(result.Output));
  ASSERT_GT(calls.size(), 2u) << "the big file is read in several chunks";
  for (size_t i = 0; i < calls.size(); ++i) {
    // 300005 is the folder's bytes alone; the program copied into the output adds nothing to it.
    EXPECT_EQ(calls[i].second, 300005u) << "each file is read once, whatever the cipher";
    if (i > 0) {
      EXPECT_GE(calls[i].first, calls[i - 1].first);
    }
  }
  // The last report must reach the total, so a run whose done stops short of 300005 fails here.
  EXPECT_EQ(calls.back().first, calls.back().second);
}

TEST_P(PackerProgress, ACancelBetweenChunksLeavesNoOutput) {
  int asked = 0;
  // The first ask answers false and the second true, so the run gets past exactly one check before
  // it stops.
  request_.Canceled = [&] { return ++asked > 1; };
  EXPECT_THROW(PackFolder(request_, nullptr), EPackCanceled);
  EXPECT_EQ(asked, 2) << "asked again at the next chunk, and stopped there";
  EXPECT_TRUE(Leftovers().empty());
}

// Each test runs once per cipher.
INSTANTIATE_TEST_SUITE_P(Ciphers, PackerProgress,
                         ::testing::Values(TPackCipher::Aes256, TPackCipher::ZipCrypto));

}  // namespace
