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

const std::string kCraft = TestData("craft_zip.py");

struct WildCase {
  const char* name;
  // Run in a scratch folder holding `tree/`; leaves the archive named `archive` there. $ZR_PACK
  // names our packer, $ZR_CRAFT the generator of crafted archives.
  const char* command;
  const char* archive;
  const char* password = "";
  const char* zipreadOptions = "";  // e.g. the code page of the names
  // The peer that shows the truth, with $A for the archive, $D for the destination and $PW
  // for unzip's password option; unzip unless the case needs what only another peer does.
  const char* refList = "unzip -Z1 \"$A\"";
  const char* refExtract = "unzip -q $PW \"$A\" $X -d \"$D\"";
  // Peers other than unzip restore times and modes of their own, so only names and content
  // are compared then.
  TreeDetail detail = TreeDetail::ContentTimeMode;
  // The entries to extract ($X for the peer), all when empty.
  const char* patterns = "";
  int zipreadExit = 0;  // 1 where entries are refused
  int listExit = 0;     // 1 where the archive's shape needs a warning
};

// Each path with the length and CRC-32 of its content, time and mode: short enough to read
// when two trees differ.
std::map<std::string, std::string> Summary(const fs::path& root, TreeDetail detail) {
  std::map<std::string, std::string> summary;
  for (auto& [path, text] : TreeSnapshot(root, detail)) {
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
                 " && ZR_CRAFT=" + Quote(kCraft) + " && " + GetParam().command);
    ASSERT_EQ(0, made.exitCode) << made.err;
    archive = dir / GetParam().archive;
  }

  // Runs a peer's command with the archive, the destination and the password in variables.
  RunResult Reference(const char* command, const fs::path& destination) const {
    const std::string password = GetParam().password;
    return RunShell("set -f && A=" + Quote(archive) + " D=" + Quote(destination.string()) +
                    " PW=" + Quote(password.empty() ? "" : "-P" + password) +
                    " X=" + Quote(GetParam().patterns) + " && mkdir -p \"$D\" && " + command);
  }

  RunResult Zipread(const std::string& verb, const std::string& arguments,
                    const std::string& patterns = "") const {
    return RunShell("set -f && " + Quote(ToolPath("zipread")) + " " + verb + " " +
                    GetParam().zipreadOptions + " " + arguments + " " + Quote(archive) + " " +
                    patterns);
  }

  TempDir dir;
  std::string archive;
};

TEST_P(WildArchives, ListLikeThePeer) {
  const RunResult ref = Reference(GetParam().refList, dir / "unused");
  // 1 is unzip's warning (the bytes before the archive), not a failure.
  ASSERT_LE(ref.exitCode, 1) << ref.err;
  const RunResult ours = Zipread("list", "");
  EXPECT_EQ(GetParam().listExit, ours.exitCode) << ours.err;
  EXPECT_EQ(ref.out, ours.out);
}

TEST_P(WildArchives, ExtractLikeThePeer) {
  const RunResult ref = Reference(GetParam().refExtract, dir / "ref");
  ASSERT_LE(ref.exitCode, 1) << ref.err;
  const std::string password = GetParam().password;
  const RunResult ours =
      Zipread("extract", (password.empty() ? "" : "-p " + password) + " -d " + Quote(dir / "ours"),
              GetParam().patterns);
  EXPECT_EQ(GetParam().zipreadExit, ours.exitCode) << ours.err;
  EXPECT_EQ(Summary(dir.Path() / "ref", GetParam().detail),
            Summary(dir.Path() / "ours", GetParam().detail));
}

const WildCase kPrefixed[] = {
    // Info-ZIP unzip, the reference here, knows no AES: the traditional cipher.
    {"PackedFolder",
     "$ZR_PACK tree -p pw --cipher zipcrypto -o tree.run --program /bin/ls >/dev/null", "tree.run",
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

// bsdtar is the peer that reads a Windows code page here (this unzip has no -O).
constexpr WildCase ShiftJis(const char* name, const char* command) {
  return {name,
          command,
          "a.zip",
          "",
          "--codepage 932",
          "bsdtar --options hdrcharset=CP932 -tf \"$A\"",
          "bsdtar --options hdrcharset=CP932 -xf \"$A\" -C \"$D\"",
          TreeDetail::Content};
}

const WildCase kNames[] = {
    ShiftJis("ShiftJisFat", "python3 $ZR_CRAFT oem a.zip 0 shift_jis"),
    ShiftJis("ShiftJisHpfs", "python3 $ZR_CRAFT oem a.zip 6 shift_jis"),
    ShiftJis("ShiftJisNtfs", "python3 $ZR_CRAFT oem a.zip 11 shift_jis"),
    ShiftJis("ShiftJisVfat", "python3 $ZR_CRAFT oem a.zip 14 shift_jis"),
    {"UnicodePathRightCrc", "python3 $ZR_CRAFT unicode a.zip right", "a.zip"},
    // unzip turns the stored CP437 name into Latin-1 bytes; zipread into UTF-8.
    {"UnicodePathWrongCrc", "python3 $ZR_CRAFT unicode a.zip wrong", "a.zip", "", "--codepage 437",
     "unzip -Z1 \"$A\" | iconv -f latin1 -t utf-8",
     "unzip -q \"$A\" -d \"$D\" && cd \"$D\" && mv \"$(printf '\\307.txt')\" Ç.txt"},
};

INSTANTIATE_TEST_SUITE_P(Names, WildArchives, testing::ValuesIn(kNames), CaseName);

const WildCase kZip64[] = {
    // Read from a pipe, zip cannot know the size: ZIP64 local fields and descriptors.
    {"ZipFromPipe", "cat tree/big.bin | zip -q - - > a.zip", "a.zip"},
    {"SevenZipMoreThan65535Entries",
     "mkdir many && cd many && seq 1 70000 | sed 's/^/f/' | xargs touch -d '2020-01-01 10:00:00' "
     "&& 7zz a -tzip ../a.zip . >/dev/null",
     "a.zip"},
    // 4.5 GiB of zeros in a hole of the file, then an entry and the directory past 4 GiB; the
    // big entry's own extraction (30 s of writing) is left to the checks by hand.
    {.name = "EntryAndDirectoryPast4GiB",
     .command = "python3 $ZR_CRAFT zip64 a.zip",
     .archive = "a.zip",
     .patterns = "*.txt"},
};

INSTANTIATE_TEST_SUITE_P(Zip64, WildArchives, testing::ValuesIn(kZip64), CaseName);

const WildCase kLinks[] = {
    // Links are restored as stored, wherever they point.
    {"RelativeAbsoluteDanglingUp",
     "cd tree && ln -s x.txt d/rel && ln -s /etc/hostname abs && ln -s missing dangling && "
     "ln -s ../.. d/up && zip -qry ../a.zip .",
     "a.zip"},
    // bsdtar refuses to write through the link the archive made; so does zipread.
    {.name = "EntryUnderALink",
     .command = "python3 $ZR_CRAFT linkthen a.zip",
     .archive = "a.zip",
     .refList = "bsdtar -tf \"$A\"",
     .refExtract = "bsdtar -xf \"$A\" -C \"$D\" || true",
     .zipreadExit = 1,
     .listExit = 1},
};

INSTANTIATE_TEST_SUITE_P(Links, WildArchives, testing::ValuesIn(kLinks), CaseName);

}  // namespace

namespace {

// What zipread says about archives that must not be taken at their word.
struct MessageCase {
  const char* name;
  const char* kind;  // of tests/data/craft_zip.py
  const char* verb;
  int exitCode;
  const char* out;
  const char* err;
};

class WildMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(WildMessages, SayWhatIsWrong) {
  const MessageCase& c = GetParam();
  TempDir dir;
  const std::string archive = dir / "a.zip";
  ASSERT_EQ(0, RunShell("python3 " + Quote(kCraft) + " " + c.kind + " " + Quote(archive)).exitCode);
  const RunResult result = RunShell(
      Quote(ToolPath("zipread")) + " " + c.verb + " " +
      (std::string(c.verb) == "extract" ? "-d " + Quote(dir / "out") + " " : "") + Quote(archive));
  EXPECT_EQ(c.exitCode, result.exitCode);
  EXPECT_EQ(c.out, result.out);
  EXPECT_EQ(c.err, result.err);
}

const MessageCase kMessages[] = {
    // As unzip shows it: no raw control character reaches the terminal.
    {"ControlCharacterListed", "control", "list", 0, "a^Fb.txt\n", ""},
    {"DataLongerThanDeclared", "toolong", "extract", 1, "",
     "failed long.txt: data longer than its declared size\n"},
    // The first entry's data holds the second entry: refused as Debian's unzip does.
    {"OverlappingEntries", "overlap", "extract", 2, "",
     "Invalid zip file with overlapped components (possible zip bomb)\n"},
};

INSTANTIATE_TEST_SUITE_P(Crafted, WildMessages, testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
