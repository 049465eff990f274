// folder-encrypt --cipher sealed, seen from outside: the packed copy's archive holds one
// encrypted entry whose name and size say nothing of the folder, marked as sealed, and the
// peers take the folder out of it with the password in two steps (the entry, then the archive
// it holds), every file, folder, link, time and mode as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "unzip/extra_field.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Have;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::ToolPath;
using testing_support::TreeDetail;
using testing_support::TreeSnapshot;
using testing_support::WriteFile;

// The packer is given whatever file lies at program_, here these bytes, and the tests below find
// the archive by its trailer rather than by this length.
const std::string kTool = ToolPath("folder-encrypt");
const std::string kProgram = std::string("\x7f" "ELF stand-in", 13) + std::string(4, '\0');

// Little-endian: b[at] is the low byte and b[at + 1] the high one, so the bytes 0x50 0x4b read as
// 0x4b50.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
// Two U16 halves, low half first; the four bytes 50 4b 05 06 read as 0x06054b50, the end record's
// signature checked below.
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

class SealedPacking : public ::testing::Test {
 protected:
  // The tree covers a nested empty folder, an empty file, a 400000-byte file, a relative link and
  // a read-only file, so every kind of item must survive the two-step extraction.
  void SetUp() override {
    fs::create_directories(folder_ / "子目录" / "空");
    WriteFile(folder_ / "readme.txt", "hello\n");
    WriteFile(folder_ / "子目录" / "合同.txt", "合同内容");
    WriteFile(folder_ / "empty.dat", "");
    std::string big;
    for (int i = 0; i < 400000; ++i) big.push_back(static_cast<char>((i * 31) ^ (i >> 7)));
    WriteFile(folder_ / "子目录" / "big.bin", big);
    // The target is relative to 子目录, and TreeSnapshot records it as text without following it.
    fs::create_symlink("合同.txt", folder_ / "子目录" / "link");
    // Mode 0440, which the ContentTimeMode comparison checks after 7zz restores the folder.
    fs::permissions(folder_ / "readme.txt", fs::perms::owner_read | fs::perms::group_read);
    // Whole seconds, which is what the archive keeps; one of them long ago.
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::file_clock::now());
    for (const char* file : {"readme.txt", "empty.dat", "子目录/big.bin"})
      fs::last_write_time(folder_ / file, now);
    fs::last_write_time(folder_ / "子目录" / "合同.txt", now - std::chrono::hours(24 * 400));
    WriteFile(program_, kProgram);
  }

  // No -o is given: the tests read the copy at packed_, next to the folder under the folder's name
  // with .run added.
  RunResult Pack() {
    return RunShell(kTool + " " + Quote(folder_) + " --program " + Quote(program_) +
                    " --cipher sealed -p 'pass word'");
  }

  // The archive cut out of the packed copy by its trailer.
  std::string Archive() {
    const std::string bytes = ReadFile(packed_);
    // The last four bytes hold n, the archive's length plus these four bytes; a 1000-byte archive
    // gives n = 1004, and the archive starts 1004 bytes before the end.
    const uint32_t n = U32(bytes, bytes.size() - 4);
    return bytes.substr(bytes.size() - n, n - 4);
  }

  // Declared before the paths below, which are built from it; members are initialised in
  // declaration order.
  TempDir dir_;
  fs::path folder_ = dir_.Path() / "资料";
  fs::path program_ = dir_.Path() / "folder-decrypt";
  fs::path packed_ = dir_.Path() / "资料.run";
};

TEST_F(SealedPacking, PeersListOneEntryAndNoNameFromTheFolder) {
  const RunResult pack = Pack();
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  if (!Have("7zz")) GTEST_SKIP() << "7zz missing";
  const RunResult list = RunShell("7zz l -ba -slt " + Quote(packed_));
  ASSERT_EQ(list.exitCode, 0) << list.out << list.err;
  size_t entries = 0;
  // Counts each "Path = " that starts a line; the next line adds one if the listing itself starts
  // with one.
  for (size_t at = 0; (at = list.out.find("\nPath = ", at + 1)) != std::string::npos;) ++entries;
  entries += list.out.rfind("Path = ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(entries, 1u) << list.out;
  EXPECT_NE(list.out.find("Path = folder.zip"), std::string::npos) << list.out;
  for (const char* name : {"资料", "readme", "子目录", "合同", "big.bin", "empty", "空", "link"})
    EXPECT_EQ(list.out.find(name), std::string::npos) << name << " shows:\n" << list.out;
  EXPECT_NE(list.out.find("AES-256"), std::string::npos) << list.out;
}

// The outer entry: stored under AES-256 (AE-2), the seal in both headers, a private mode, and a
// local header that already holds the final sizes.
TEST_F(SealedPacking, OneStoredAesEntryCarriesTheSeal) {
  ASSERT_EQ(Pack().exitCode, 0);
  const std::string zip = Archive();
  // With no archive comment the end record is the archive's last 22 bytes.
  const size_t end = zip.size() - 22;
  ASSERT_EQ(U32(zip, end), 0x06054b50u);
  ASSERT_EQ(U16(zip, end + 10), 1u) << "one entry";
  // Offsets in the end record count from the archive's first byte, which is why they index the
  // cut-out archive directly.
  const size_t central = U32(zip, end + 16);
  ASSERT_EQ(U32(zip, central), 0x02014b50u);
  // The central header is 46 bytes; the name length sits at +28 and the name follows the header.
  EXPECT_EQ(zip.substr(central + 46, U16(zip, central + 28)), "folder.zip");
  EXPECT_EQ(U16(zip, central + 8) & 1, 1u) << "encrypted";
  EXPECT_EQ(U16(zip, central + 10), extra_field::kWinZipAesMethod);
  // The high 16 bits of the external attributes hold the Unix mode: a regular file that only its
  // owner may read and write.
  EXPECT_EQ(U32(zip, central + 38) >> 16, 0100600u);
  const std::string centralExtra =
      zip.substr(central + 46 + U16(zip, central + 28), U16(zip, central + 30));
  EXPECT_EQ(extra_field::Find(centralExtra, extra_field::kWinZipAes),
            extra_field::EncodeWinZipAes({2, 3, 0}));
  EXPECT_EQ(extra_field::Find(centralExtra, extra_field::kSealed), extra_field::EncodeSealed());
  const size_t local = U32(zip, central + 42);
  // The local header is 30 bytes, with the name length at +26 and the extra length at +28.
  const std::string localExtra = zip.substr(local + 30 + U16(zip, local + 26), U16(zip, local + 28));
  EXPECT_EQ(extra_field::Find(localExtra, extra_field::kSealed), extra_field::EncodeSealed());
  EXPECT_EQ(U32(zip, local + 18), U32(zip, central + 20)) << "compressed size patched in";
  EXPECT_EQ(U32(zip, local + 22), U32(zip, central + 24));
  // A stored inner archive of N bytes becomes N + 28 bytes once encrypted.
  EXPECT_EQ(U32(zip, central + 20), U32(zip, central + 24) + 16 + 2 + 10)
      << "salt, verifier and code around the inner archive";
}

TEST_F(SealedPacking, SevenZipTakesOutTheInnerArchiveAndFromItTheFolder) {
  ASSERT_EQ(Pack().exitCode, 0);
  if (!Have("7zz")) GTEST_SKIP() << "7zz missing";
  const fs::path outer = dir_.Path() / "outer";
  const fs::path inner = dir_.Path() / "inner";
  EXPECT_NE(RunShell("7zz x -pwrong -o" + Quote(outer) + " " + Quote(packed_)).exitCode, 0);
  // The failed attempt may leave partial output, and the correct password must extract into an
  // empty folder.
  fs::remove_all(outer);
  ASSERT_EQ(RunShell("7zz x '-ppass word' -o" + Quote(outer) + " " + Quote(packed_)).exitCode, 0);
  ASSERT_TRUE(fs::is_regular_file(outer / "folder.zip"));
  // No password: only the outer entry is encrypted, and the inner archive opens as it is.
  const RunResult x = RunShell("7zz x -o" + Quote(inner) + " " + Quote(outer / "folder.zip"));
  ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
  // Compared whole: a difference would print the large file's bytes.
  EXPECT_TRUE(TreeSnapshot(inner / "资料", TreeDetail::ContentTimeMode) ==
              TreeSnapshot(folder_, TreeDetail::ContentTimeMode));
}

TEST_F(SealedPacking, BsdtarTakesOutTheSameWithThePassphrase) {
  ASSERT_EQ(Pack().exitCode, 0);
  if (!Have("bsdtar")) GTEST_SKIP() << "bsdtar missing";
  const fs::path cut = dir_.Path() / "cut.zip";
  const fs::path out = dir_.Path() / "out";
  WriteFile(cut, Archive());
  fs::create_directories(out);
  // Chained with &&, so folder.zip is removed only after both extractions succeed, leaving out
  // holding just the restored tree.
  ASSERT_EQ(RunShell("cd " + Quote(out) + " && bsdtar --passphrase 'pass word' -xf " + Quote(cut) +
                     " && bsdtar -xf folder.zip && rm folder.zip")
                .exitCode,
            0);
  EXPECT_TRUE(TreeSnapshot(out / "资料") == TreeSnapshot(folder_));
}

}  // namespace
