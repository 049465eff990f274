// zipread extract on WinZip AES archives that 7-Zip and libarchive write at test time: every
// strength, stored and deflated, restored byte for byte; a wrong password refused without a
// file; one damaged byte fails its entry alone, named with the reason, and leaves no file.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/unzip/central_directory_reader.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct AesWriter {
  const char* name;
  const char* command;  // run inside the tree; %s is the archive
};

// Entries of 7-Zip's stored AES archives with a traditional entry before them: one archive
// may mix ciphers.
const AesWriter kWriters[] = {
    {"SevenZipAes128Stored", "7zz a -tzip -psecret -mem=AES128 -mx=0 %s . >/dev/null"},
    {"SevenZipAes128", "7zz a -tzip -psecret -mem=AES128 %s . >/dev/null"},
    {"SevenZipAes192Stored", "7zz a -tzip -psecret -mem=AES192 -mx=0 %s . >/dev/null"},
    {"SevenZipAes192", "7zz a -tzip -psecret -mem=AES192 %s . >/dev/null"},
    {"SevenZipAes256Stored", "7zz a -tzip -psecret -mem=AES256 -mx=0 %s . >/dev/null"},
    {"SevenZipAes256", "7zz a -tzip -psecret -mem=AES256 %s . >/dev/null"},
    {"BsdtarAes256", "bsdtar --options zip:encryption=aes256 --passphrase secret -a -cf %s ."},
    {"BsdtarAes128", "bsdtar --options zip:encryption=aes128 --passphrase secret -a -cf %s ."},
    {"MixedWithZipCrypto",
     "7zz a -tzip -psecret -mem=ZipCrypto %s a.txt >/dev/null && "
     "7zz a -tzip -psecret -mem=AES256 %s . -x!a.txt >/dev/null"},
};

class ZipreadAes : public testing::TestWithParam<AesWriter> {
 protected:
  void SetUp() override {
    if (!Have("7zz") || !Have("bsdtar")) GTEST_SKIP() << "7zz or bsdtar missing";
    // Several 32 KiB chunks of text (deflated, decrypted ahead) and of noise (stored even by
    // a compressor), an empty file, a file shorter than one AES block, a folder.
    fs::create_directories(tree / "dir");
    std::string text;
    for (int i = 0; i < 12000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    WriteFile(tree / "dir" / "text.txt", text);
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 100000; ++i)
      noise.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 24));
    WriteFile(tree / "noise.bin", noise);
    WriteFile(tree / "a.txt", "alpha\n");
    WriteFile(tree / "empty", "");
    std::string command(GetParam().command);
    for (size_t at; (at = command.find("%s")) != std::string::npos;)
      command.replace(at, 2, Quote(archive));
    ASSERT_EQ(0, RunShell("cd " + Quote(tree) + " && " + command).exitCode);
  }

  RunResult Extract(const std::string& password, const std::string& zip) {
    return RunShell(Quote(ToolPath("zipread")) + " extract -p " + password + " -d " + Quote(out) +
                    " " + Quote(zip));
  }

  TempDir dir;
  fs::path tree = dir.Path() / "tree";
  fs::path out = dir.Path() / "out";
  std::string archive = dir / "aes.zip";
};

TEST_P(ZipreadAes, RestoresTheSourceExactly) {
  const RunResult result = Extract("secret", archive);
  EXPECT_EQ(0, result.exitCode) << result.err;
  // libarchive stores the packed folder itself as "./", which names the destination: that
  // entry is left out, and said so.
  const std::string said = "skipped " + out.string() +
                           ": the entry names the destination folder itself, which is left as it is\n";
  EXPECT_EQ(std::string(GetParam().command).rfind("bsdtar", 0) == 0 ? said : "", result.err);
  EXPECT_EQ(TreeSnapshot(tree), TreeSnapshot(out));
}

// libarchive stores an empty file in the clear; only such entries may leave a file.
TEST_P(ZipreadAes, WrongPasswordWritesNoFileAndExits1) {
  const RunResult result = Extract("Secret", archive);
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("wrong password")) << result.err;
  std::set<std::string> clear;
  for (const RawEntry& e : ReadCentralDirectory(ReadFile(archive)))
    if (!(e.flags & 1)) clear.insert(fs::path(e.name).lexically_normal().string());
  for (const auto& item : fs::recursive_directory_iterator(out)) {
    const std::string name = fs::relative(item.path(), out).string();
    EXPECT_TRUE(item.is_directory() || clear.count(name)) << name;
  }
}

// One byte inside the encrypted data of the big text and one inside the code of the noise:
// each fails its own entry; the rest of the archive is restored.
TEST_P(ZipreadAes, DamagedEntryFailsAloneAndLeavesNoFile) {
  std::string zip = ReadFile(archive);
  for (const RawEntry& e : ReadCentralDirectory(zip)) {
    if (e.name == "dir/text.txt" || e.name == "./dir/text.txt")
      zip[e.dataOffset + e.compressedSize / 2] ^= 0x20;
    if (e.name == "noise.bin" || e.name == "./noise.bin")
      zip[e.dataOffset + e.compressedSize - 1] ^= 0x01;
  }
  const std::string damaged = dir / "damaged.zip";
  WriteFile(damaged, zip);
  const RunResult result = Extract("secret", damaged);
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("text.txt: authentication failed")) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("noise.bin: authentication failed")) << result.err;
  auto expected = TreeSnapshot(tree);
  expected.erase("dir/text.txt");
  expected.erase("noise.bin");
  EXPECT_EQ(expected, TreeSnapshot(out));
}

INSTANTIATE_TEST_SUITE_P(Writers, ZipreadAes, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<AesWriter>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
