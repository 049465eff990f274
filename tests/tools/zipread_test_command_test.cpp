// zipread test: every entry decoded and checked, nothing written anywhere. A good archive
// passes (0), a damaged entry or a wrong password fails (1) with one line per entry, an archive
// that cannot be read ends the run (2); a packed folder is checked with its password.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/unzip/central_directory_reader.h"
#include "tests/zip_builder.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class ZipreadTest : public testing::Test {
 protected:
  // Run inside a scratch folder of its own, which must stay empty.
  RunResult Test(const std::string& arguments) {
    fs::create_directories(cwd);
    return RunShell("cd " + Quote(cwd.string()) + " && " + Quote(ToolPath("zipread")) + " test " +
                    arguments);
  }
  void ExpectNothingWritten() {
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_EQ(before, TreeSnapshot(dir.Path()));
  }
  // A folder of text (deflated), noise (stored by any compressor), an empty file, a subfolder.
  void MakeTree() {
    fs::create_directories(tree / "sub");
    std::string text;
    for (int i = 0; i < 9000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    WriteFile(tree / "sub" / "text.txt", text);
    std::string noise;
    uint32_t x = 99;
    for (int i = 0; i < 50000; ++i)
      noise.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 24));
    WriteFile(tree / "noise.bin", noise);
    WriteFile(tree / "empty", "");
  }
  void Snapshot() {
    fs::create_directories(cwd);
    before = TreeSnapshot(dir.Path());
  }

  TempDir dir;
  fs::path cwd = dir.Path() / "cwd";
  fs::path tree = dir.Path() / "tree";
  std::map<std::string, std::string> before;
};

// Two stored files; the second's data damaged when asked.
std::string TwoFiles(bool damaged) {
  ZipArchiveSpec layout;
  layout.entries = {{.name = "dir/", .data = ""},
                    {.name = "dir/good.txt", .data = "good data\n"},
                    {.name = "bad.txt", .data = "some data\n"}};
  std::string zip = BuildZip(layout);
  if (damaged) zip[zip.find("some data") + 2] ^= 0x01;
  return zip;
}

TEST_F(ZipreadTest, GoodArchivePassesAndDamagedEntryFailsAlone) {
  WriteFile(dir.Path() / "good.zip", TwoFiles(false));
  WriteFile(dir.Path() / "bad.zip", TwoFiles(true));
  Snapshot();
  const RunResult good = Test(Quote(dir / "good.zip"));
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(good.out, "3 entries tested, 0 failed\n");
  EXPECT_EQ(good.err, "");
  const RunResult bad = Test(Quote(dir / "bad.zip"));
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "3 entries tested, 1 failed\n");
  char crcs[64];
  // 'm' with its lowest bit flipped is 'l'.
  std::snprintf(crcs, sizeof crcs, "CRC %08x, expected %08x", TestCrc32("sole data\n"),
                TestCrc32("some data\n"));
  EXPECT_EQ(bad.err, "failed bad.txt: " + std::string(crcs) + "\n");
  // Patterns choose the entries tested: the damaged one left out, the archive passes.
  const RunResult chosen = Test(Quote(dir / "bad.zip") + " 'dir/*'");
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_EQ(chosen.out, "2 entries tested, 0 failed\n");
  ExpectNothingWritten();
}

TEST_F(ZipreadTest, ArchivesThatCannotBeReadExit2) {
  WriteFile(dir.Path() / "text.zip", "no archive here, only a few words of text\n");
  // A stored entry whose sizes say more than the file holds: its data end with the file.
  std::string cut = BuildZip({.entries = {{.name = "a.txt", .data = std::string(5000, 'a')}}});
  const RawEntry entry = ReadCentralDirectory(cut).front();
  PutLEAt(cut, entry.centralOffset + 20, 900000, 4);
  PutLEAt(cut, entry.centralOffset + 24, 900000, 4);
  WriteFile(dir.Path() / "cut.zip", cut);
  Snapshot();
  struct TCase {
    std::string archive;
    const char* message;
  };
  for (const TCase& c :
       {TCase{dir / "text.zip", "Incomplete Zip File\n"}, TCase{dir / "missing.zip", "missing.zip"},
        TCase{dir / "cut.zip", "Premature end of file reached\n"}}) {
    const RunResult result = Test(Quote(c.archive));
    EXPECT_EQ(result.exitCode, 2) << c.archive;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  ExpectNothingWritten();
}

// The packed folder: AES-256 behind a program, checked with its password, no folder made.
class ZipreadTestPacked : public ZipreadTest {
 protected:
  void SetUp() override {
    MakeTree();
    // A stand-in for the program, ending in the four zero bytes of one that carries nothing.
    WriteFile(program, std::string(3000, 'p') + std::string(4, '\0'));
    const RunResult packed =
        RunShell(Quote(ToolPath("folder-encrypt")) + " " + Quote(tree.string()) +
                 " -p 'right pass' --cipher aes256 --program " + Quote(program) + " -o " +
                 Quote(run));
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
  }

  std::string program = dir / "program";
  std::string run = dir / "tree.run";
};

TEST_F(ZipreadTestPacked, NeedsThePasswordAndWritesNothing) {
  Snapshot();
  const RunResult right = Test("-p 'right pass' " + Quote(run));
  EXPECT_EQ(right.exitCode, 0) << right.err;
  EXPECT_EQ(right.out, "5 entries tested, 0 failed\n");
  EXPECT_EQ(right.err, "");
  for (const char* password : {"", "-p 'wrong pass' "}) {
    SCOPED_TRACE(password);
    const RunResult wrong = Test(password + Quote(run));
    EXPECT_EQ(wrong.exitCode, 1);
    // Every file needs the password, the empty one too; folders need none.
    EXPECT_EQ(wrong.out, "5 entries tested, 3 failed\n");
    for (const char* file : {"tree/noise.bin", "tree/empty", "tree/sub/text.txt"})
      EXPECT_NE(wrong.err.find("skipped " + std::string(file) + ": wrong password\n"),
                std::string::npos)
          << wrong.err;
  }
  ExpectNothingWritten();
}

TEST_F(ZipreadTestPacked, TamperedDataFailsItsAuthentication) {
  std::string bytes = ReadFile(run);
  const size_t prefix = ReadFile(program).size();
  // The archive proper, between the program and the 4-byte trailer.
  const std::string zip = bytes.substr(prefix, bytes.size() - prefix - 4);
  for (const RawEntry& e : ReadCentralDirectory(zip))
    if (e.name == "tree/sub/text.txt") bytes[prefix + e.dataOffset + e.compressedSize / 2] ^= 0x04;
  const std::string tampered = dir / "tampered.run";
  WriteFile(tampered, bytes);
  Snapshot();
  const RunResult result = Test("-p 'right pass' " + Quote(tampered));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "5 entries tested, 1 failed\n");
  EXPECT_EQ(result.err, "failed tree/sub/text.txt: authentication failed\n");
  ExpectNothingWritten();
}

// Each verb's own help, and only that verb's.
TEST(ZipreadHelp, EveryVerbHasItsOwn) {
  struct TCase {
    const char* verb;
    const char* own;
  };
  const TCase cases[] = {{"list", "list [-p PASSWORD] [--sort ORDER]"},
                         {"extract", "extract [-p PASSWORD]"},
                         {"test", "test [-p PASSWORD]"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.verb);
    const RunResult result = RunShell(Quote(ToolPath("zipread")) + " " + c.verb + " --help");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find(std::string("usage: zipread ") + c.verb), std::string::npos);
    EXPECT_NE(result.out.find(c.own), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("--codepage"), std::string::npos) << result.out;
    for (const TCase& other : cases) {
      if (&other == &c) continue;
      EXPECT_EQ(result.out.find(other.own), std::string::npos) << other.verb;
    }
  }
  const RunResult all = RunShell(Quote(ToolPath("zipread")) + " --help");
  for (const TCase& c : cases) EXPECT_NE(all.out.find(c.own), std::string::npos) << c.verb;
}

}  // namespace
