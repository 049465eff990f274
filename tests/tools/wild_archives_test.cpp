// Archives as other tools and our own packer write them today, each built here with the real
// tool: whatever `unzip` lists, `zipread list` lists alike, and whatever `unzip` extracts,
// `zipread extract` restores alike (content, times, permissions).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/zip_builder.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct WildCase {
  const char* name;
  // Run in a scratch folder holding `tree/`; leaves the archive named `archive` there. $ZR_PACK
  // names our packer.
  const char* command;
  const char* archive;
  const char* password = "";
  const char* unzipOptions = "";    // e.g. the code page of the names
  const char* zipreadOptions = "";  // the same for zipread
};

// Each path with the length and CRC-32 of its content, time and mode: short enough to read
// when two trees differ.
std::map<std::string, std::string> Summary(const fs::path& root) {
  std::map<std::string, std::string> summary;
  for (auto& [path, text] : TreeSnapshot(root, TreeDetail::ContentTimeMode)) {
    const size_t detail = text.rfind("|t=");
    const std::string content = text.substr(0, detail == std::string::npos ? 0 : detail);
    summary[path] = std::to_string(content.size()) + " crc " + std::to_string(TestCrc32(content)) +
                    (detail == std::string::npos ? text : text.substr(detail));
  }
  return summary;
}

class WildArchives : public testing::TestWithParam<WildCase> {
 protected:
  void SetUp() override {
    if (!Have("unzip") || !Have("zip") || !Have("7zz")) GTEST_SKIP() << "zip, unzip or 7zz missing";
    const fs::path root = dir.Path() / "tree";
    fs::create_directories(root / "d" / "e");
    fs::create_directories(root / "资料");
    WriteFile(root / "d" / "x.txt", "x\n");
    WriteFile(root / "资料" / "合同.txt", "contract\n");
    std::string big;
    for (int i = 0; i < 70000; ++i) big.push_back(static_cast<char>((i * 7 + i / 300) & 0xFF));
    WriteFile(root / "big.bin", big);
    // Even seconds: the DOS time's grain, which is all the reader restores.
    const auto now = fs::file_time_type::clock::now();
    const auto even = now - (now.time_since_epoch() % std::chrono::seconds(2));
    for (const auto& item : fs::recursive_directory_iterator(root))
      if (item.is_regular_file()) fs::last_write_time(item.path(), even);
    const RunResult made =
        RunShell("cd " + Quote(dir.Path()) + " && ZR_PACK=" + Quote(ToolPath("folder-encrypt")) +
                 " && " + GetParam().command);
    ASSERT_EQ(0, made.exitCode) << made.err;
    archive = dir / GetParam().archive;
  }

  std::string PasswordOption(const char* flag) const {
    const std::string password = GetParam().password;
    return password.empty() ? "" : std::string(flag) + " " + password + " ";
  }

  TempDir dir;
  std::string archive;
};

TEST_P(WildArchives, ListLikeUnzip) {
  const RunResult ref =
      RunShell("unzip -Z1 " + std::string(GetParam().unzipOptions) + " " + Quote(archive));
  // 1 is unzip's warning (the bytes before the archive), not a failure.
  ASSERT_LE(ref.exitCode, 1) << ref.err;
  const RunResult ours = RunShell(Quote(ToolPath("zipread")) + " list " +
                                  GetParam().zipreadOptions + " " + Quote(archive));
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  EXPECT_EQ(ref.out, ours.out);
}

TEST_P(WildArchives, ExtractLikeUnzip) {
  const RunResult ref = RunShell("unzip -q " + PasswordOption("-P") + GetParam().unzipOptions +
                                 " " + Quote(archive) + " -d " + Quote(dir / "ref"));
  // 1 is unzip's warning (the bytes before the archive), not a failure.
  ASSERT_LE(ref.exitCode, 1) << ref.err;
  const RunResult ours =
      RunShell(Quote(ToolPath("zipread")) + " extract " + PasswordOption("-p") +
               GetParam().zipreadOptions + " -d " + Quote(dir / "ours") + " " + Quote(archive));
  EXPECT_EQ(0, ours.exitCode) << ours.err;
  EXPECT_EQ(Summary(dir.Path() / "ref"), Summary(dir.Path() / "ours"));
}

const WildCase kPrefixed[] = {
    {"PackedFolder", "$ZR_PACK tree -p pw -o tree.run --program /bin/ls >/dev/null", "tree.run",
     "pw"},
    {"ProgramThenZip", "zip -qr a0.zip tree && cat /bin/true a0.zip > a.zip", "a.zip"},
    {"ProgramThenZipAdjusted",
     "zip -qr a0.zip tree && cat /bin/true a0.zip > a.zip && zip -qA a.zip", "a.zip"},
    {"SfxWith1024Bytes", "zip -qr a0.zip tree && head -c 1024 /bin/true | cat - a0.zip > a.exe",
     "a.exe"},
    {"SevenZipAfterStub",
     "cd tree && 7zz a -tzip ../a0.zip . >/dev/null && cd .. && "
     "printf 'stub%01000d' 0 | cat - a0.zip > a.zip",
     "a.zip"},
};

std::string CaseName(const testing::TestParamInfo<WildCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Prefixed, WildArchives, testing::ValuesIn(kPrefixed), CaseName);

}  // namespace
