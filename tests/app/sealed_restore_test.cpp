// A sealed packed copy (the packer's default) run on a terminal: the right password restores the
// folder identical through the same command; a wrong one, or a byte changed anywhere in the
// sealed entry, leaves nothing beside the copy and ends with the outcome's exit code.

#include <gtest/gtest.h>

#include <cstdint>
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

uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

class SealedRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    app_testing::MakeSampleFolder(original_);
    fs::create_directories(packed_.parent_path());
    ASSERT_EQ(RunFolderEncrypt(Quote(original_) + " -p 'open sesame' -o " + Quote(packed_) +
                               " --program " + Quote(ZR_FOLDER_DECRYPT)),
              0);
    copy_ = ReadFile(packed_);
  }
  TTerminalRun Run(const std::string& password) {
    return RunOnTerminal(packed_, {}, {password}, nullptr);
  }
  // Nothing but the copy itself in its folder.
  bool NothingLeft() const {
    return std::distance(fs::directory_iterator(packed_.parent_path()), {}) == 1;
  }
  // The offset in the copy of the sealed entry's local header and of its data (salt first).
  std::pair<size_t, size_t> Entry() const {
    const size_t length = U32(copy_, copy_.size() - 4) - 4;
    const size_t archive = copy_.size() - 4 - length;
    const size_t end = copy_.size() - 4 - 22;
    EXPECT_EQ(U16(copy_, end + 10), 1u) << "sealed: one entry";
    const size_t local = archive + U32(copy_, archive + U32(copy_, end + 16) + 42);
    return {local, local + 30 + U16(copy_, local + 26) + U16(copy_, local + 28)};
  }

  TempDir dir_;
  fs::path original_ = dir_.Path() / "src" / "资料";
  fs::path packed_ = dir_.Path() / "run" / "资料.run";
  fs::path restored_ = dir_.Path() / "run" / "资料";
  std::string copy_;
};

TEST_F(SealedRestore, RightPasswordRestoresTheFolderIdentical) {
  const TTerminalRun run = Run("open sesame");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("100%"), std::string::npos) << "the progress reached the end";
  ASSERT_TRUE(fs::is_directory(restored_));
  EXPECT_TRUE(Snapshot(restored_) == Snapshot(original_));
}

TEST_F(SealedRestore, WrongPasswordLeavesNothing) {
  const TTerminalRun run = Run("open sesame!");
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_TRUE(NothingLeft());
}

TEST_F(SealedRestore, AByteChangedInTheSealedEntryRestoresNothing) {
  const auto [local, data] = Entry();
  const size_t inner = data + 16 + 2;
  const size_t code = copy_.size() - 4 - 22 - (U32(copy_, copy_.size() - 4 - 22 + 12)) - 10;
  const struct {
    const char* name;
    size_t at;
    int exitCode;  // 1: the password's check fails first; 2: a damaged payload
  } cases[] = {
      {"local header name", local + 31, 2},
      {"salt", data + 2, 1},
      {"inner archive start", inner, 2},
      {"inner archive middle", (inner + code) / 2, 2},
      {"inner archive end", code - 1, 2},
      {"authentication code", code + 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string flipped = copy_;
    flipped[c.at] = static_cast<char>(flipped[c.at] ^ 0x01);
    WriteFile(packed_, flipped);
    fs::permissions(packed_, fs::perms::owner_all);
    const TTerminalRun run = Run("open sesame");
    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output;
    EXPECT_TRUE(NothingLeft()) << run.Output;
    fs::remove_all(restored_);
  }
}

}  // namespace
