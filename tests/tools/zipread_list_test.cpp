// zipread list against the peers: for archives written by Info-ZIP zip, 7-Zip and old DOS
// tools it must print what `unzip -Z1` prints, in the same order.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/zip_builder.h"

using testing_support::BuildZip;
using testing_support::Have;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunShell;
using testing_support::SharedFixture;
using testing_support::TempDir;
using testing_support::TestData;
using testing_support::ToolPath;
using testing_support::WriteFile;
using testing_support::ZipArchiveSpec;

namespace {

// Fixture shared by every list test below. Each test gets its own TempDir, and all archives, trees
// and outputs live under it.
class ZipreadList : public testing::Test {
 protected:
  RunResult Zipread(const std::string& arguments) {
    // Only the tool path is quoted here. Callers pass arguments already quoted for the shell, so
    // archive paths must go through Quote before reaching this.
    return RunShell(Quote(ToolPath("zipread")) + " " + arguments);
  }
  // A small tree with directories, an empty directory, spaces and non-ASCII names.
  std::string MakeTree() {
    // The tree mixes a nested folder, an empty folder, a name with a space and Chinese folder and
    // file names. A listing must then agree with unzip on folder entries, spacing and UTF-8 names
    // alike.
    const std::filesystem::path root = dir.Path() / "tree";
    std::filesystem::create_directories(root / "dir" / "sub");
    std::filesystem::create_directories(root / "empty");
    std::filesystem::create_directories(root / "资料");
    WriteFile(root / "a.txt", "a\n");
    WriteFile(root / "dir" / "with space.txt", "b\n");
    WriteFile(root / "dir" / "sub" / "c.txt", std::string(5000, 'c'));
    WriteFile(root / "资料" / "合同.txt", "d\n");
    return root.string();
  }
  // The options go between the verb and the archive, and an empty value leaves only an extra space
  // for the shell. The non-empty check keeps the comparison from passing when both tools print
  // nothing.
  void ExpectSameAsUnzip(const std::string& archive, const std::string& options = "") {
    const RunResult ours = Zipread("list " + options + " " + Quote(archive));
    const RunResult peer = RunShell("unzip -Z1 " + Quote(archive));
    EXPECT_EQ(ours.exitCode, 0) << ours.err;
    EXPECT_EQ(ours.err, "");
    EXPECT_EQ(ours.out, peer.out) << archive;
    EXPECT_FALSE(ours.out.empty());
  }
  // The result is the archive's path as a string, ready for Quote.
  std::string Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir.Path() / name, bytes);
    return dir / name;
  }

  TempDir dir;
};

TEST_F(ZipreadList, SameAsUnzipForLegacyDosArchives) {
  // These archives come from the shared fixture set, so the test is skipped where that set is
  // absent.
  SKIP_WITHOUT_SHARED_FIXTURES();
  if (!Have("unzip")) GTEST_SKIP() << "unzip is not installed";
  // Each archive is compared on its own with EXPECT, so one mismatch still lets the rest be
  // checked.
  for (const char* name : {"imploded-4k-2trees.zip", "imploded-8k-3trees.zip", "imploded.zip",
                           "reduced-factor4.zip", "shrunk-two-files.zip", "shrunk.zip"}) {
    ExpectSameAsUnzip(SharedFixture(std::string("legacy/") + name));
  }
}

TEST_F(ZipreadList, SameAsUnzipForInfoZipAndSevenZip) {
  if (!Have("unzip") || !Have("zip") || !Have("7zz")) GTEST_SKIP() << "zip, unzip or 7zz missing";
  // Both tools pack the tree from inside it with ".". The stored names are therefore relative,
  // without the "tree/" prefix.
  const std::string tree = MakeTree();
  const std::string zipMade = dir / "zip-made.zip";
  const std::string sevenMade = dir / "7zz-made.zip";
  // ASSERT stops the test before listing an archive the packer failed to write.
  ASSERT_EQ(RunShell("cd " + Quote(tree) + " && zip -qr " + Quote(zipMade) + " .").exitCode, 0);
  ASSERT_EQ(RunShell("cd " + Quote(tree) + " && 7zz a -tzip " + Quote(sevenMade) + " .").exitCode,
            0);
  ExpectSameAsUnzip(zipMade);
  ExpectSameAsUnzip(sevenMade);
  // Unix-made UTF-8 names stay as stored whatever the OEM code page.
  ExpectSameAsUnzip(zipMade, "--codepage 936");
}

// A central directory offset that points at garbage: the entries come from the local headers
// and the central headers behind them, whatever --incomplete says, with a warning that the
// directory was not taken as it stands.
TEST_F(ZipreadList, GarbageDirectoryOffsetStillListsEverything) {
  if (!Have("unzip") || !Have("zip")) GTEST_SKIP() << "zip or unzip missing";
  const std::string tree = MakeTree();
  const std::string good = dir / "good.zip";
  ASSERT_EQ(RunShell("cd " + Quote(tree) + " && zip -qr " + Quote(good) + " .").exitCode, 0);
  std::string bytes = ReadFile(good);
  // PK\x05\x06 is the end-of-central-directory signature, and rfind takes the last one in the
  // file. In that record, bytes 16 to 19 hold the little-endian central directory offset. The loop
  // writes 45 there as 2D 00 00 00.
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  const uint32_t garbage = 45;  // inside the first entry's data
  for (int k = 0; k < 4; ++k) bytes[end + 16 + k] = static_cast<char>((garbage >> (8 * k)) & 0xFF);
  const std::string broken = Write("broken.zip", bytes);
  // The expected names come from unzip on the intact copy, so both copies must list the same
  // entries.
  const std::string expected = RunShell("unzip -Z1 " + Quote(good)).out;
  // The three --incomplete modes must all recover the same listing with exit code 1. The setting
  // only matters when nothing can be found.
  for (const char* mode : {"multi", "bad", "notzip"}) {
    const RunResult ours = Zipread(std::string("list --incomplete ") + mode + " " + Quote(broken));
    EXPECT_EQ(ours.exitCode, 1) << mode << ": " << ours.err;
    EXPECT_EQ(ours.err,
              "zipread: warning: the central directory does not match the archive; the entries "
              "were found from their local headers\n")
        << mode;
    EXPECT_EQ(ours.out, expected) << mode;
  }
}

// A row for the failure suite. "what" names the test, "options" is spliced after "list", "bytes"
// is the whole input file, and "message" is the exact stderr without its newline.
struct FailureCase {
  const char* what;
  const char* options;
  std::string bytes;
  const char* message;
};

// This inherits Zipread, Write and the TempDir from ZipreadList.
class ZipreadFailure : public ZipreadList, public testing::WithParamInterface<FailureCase> {};

TEST_P(ZipreadFailure, PrintsTheComponentsMessageAndExits2) {
  const FailureCase& c = GetParam();
  const std::string name = Write("input.zip", c.bytes);
  const RunResult result = Zipread(std::string("list ") + c.options + " " + Quote(name));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  // Stderr must be exactly the message and one newline, with nothing else printed.
  EXPECT_EQ(result.err, std::string(c.message) + "\n");
}

// Plain text with no zip signature anywhere.
const std::string kText = "Dear diary,\nno archive here.\n";

// The notzip and bad modes print "Not a valid zip file!". The default, seen in text_multi with no
// option, prints "Incomplete Zip File". The name generator turns each row's "what" into the test
// name.
INSTANTIATE_TEST_SUITE_P(
    ZipreadList, ZipreadFailure,
    testing::Values(FailureCase{"text_notzip", "--incomplete notzip", kText,
                                "Not a valid zip file!"},
                    FailureCase{"text_bad", "--incomplete bad", kText, "Not a valid zip file!"},
                    FailureCase{"text_multi", "", kText, "Incomplete Zip File"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ZipreadList, MissingArchiveFailsWithExit2) {
  // Nothing is written to that path, so the archive does not exist.
  const RunResult result = Zipread("list " + Quote(dir / "nothing.zip"));
  EXPECT_EQ(result.exitCode, 2);
  // Only the file name is required in the message, not any exact wording.
  EXPECT_NE(result.err.find("nothing.zip"), std::string::npos) << result.err;
}

TEST_F(ZipreadList, DosMadeGbkNamesBecomeUtf8) {
  // With code page 936 the stored DOS names are read as GBK and printed in UTF-8, in archive
  // order.
  const RunResult result = Zipread("list --codepage 936 " + Quote(TestData("gbk-dos-names.zip")));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "资料/\n资料/合同.txt\n乗.txt\nreadme.txt\n");
}

// Seven entries. Only a/z.txt has the 2024 date and the other six share 2001. same.txt and
// SAME.TXT differ only in case, and ab.txt, abc and abc.txt share prefixes.
ZipArchiveSpec OrderingArchive() {
  const uint32_t old = testing_support::DosDateTime(2001, 1, 1, 10, 0, 0);
  const uint32_t fresh = testing_support::DosDateTime(2024, 5, 5, 10, 0, 0);
  ZipArchiveSpec layout;
  layout.entries = {
      {.name = "a_b.txt", .dosDateTime = old},   {.name = "same.txt", .dosDateTime = old},
      {.name = "a/z.txt", .dosDateTime = fresh}, {.name = "abc.txt", .dosDateTime = old},
      {.name = "ab.txt", .dosDateTime = old},    {.name = "SAME.TXT", .dosDateTime = old},
      {.name = "abc", .dosDateTime = old}};
  return layout;
}

struct SortCase {
  const char* mode;
  const char* expected;
};

class ZipreadSort : public ZipreadList, public testing::WithParamInterface<SortCase> {};

TEST_P(ZipreadSort, PrintsTheSortedView) {
  const std::string name = Write("order.zip", BuildZip(OrderingArchive()));
  const RunResult result =
      Zipread(std::string("list --sort ") + GetParam().mode + " " + Quote(name));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, GetParam().expected);
}

// With "name", byte order would put a/z.txt first, since '/' is 0x2F and 'b' is 0x62, but here it
// follows ab.txt, abc and abc.txt. With "directory", the six top-level names come in reverse
// archive order and a/z.txt, inside folder a, comes last.
INSTANTIATE_TEST_SUITE_P(
    ZipreadList, ZipreadSort,
    testing::Values(
        // a/z.txt after ab.txt and before a_b.txt; a name before a longer one starting with it;
        // equal names in reverse archive order.
        SortCase{"name", "ab.txt\nabc\nabc.txt\na/z.txt\na_b.txt\nSAME.TXT\nsame.txt\n"},
        // Newest first, equal dates in archive order.
        SortCase{"date", "a/z.txt\na_b.txt\nsame.txt\nabc.txt\nab.txt\nSAME.TXT\nabc\n"},
        SortCase{"none", "a_b.txt\nsame.txt\na/z.txt\nabc.txt\nab.txt\nSAME.TXT\nabc\n"},
        SortCase{"directory", "abc\nSAME.TXT\nab.txt\nabc.txt\nsame.txt\na_b.txt\na/z.txt\n"}),
    [](const auto& info) { return std::string(info.param.mode); });

TEST_F(ZipreadList, LongListingShowsDetailsAndComment) {
  ZipArchiveSpec layout;
  // locked.bin sets method 8 (Deflate) and general-purpose flag bit 0 (encrypted). Its 12 'x'
  // bytes are never decoded and stand as the compressed size against a declared 40. That gives 1 -
  // 12/40 = 70%. The plain.txt seconds value is 8; DOS times keep only even seconds, so it
  // round-trips unchanged.
  layout.entries = {{.name = "plain.txt",
                     .data = "hello",
                     .dosDateTime = testing_support::DosDateTime(2003, 4, 5, 6, 7, 8)},
                    {.name = "locked.bin",
                     .data = std::string(12, 'x'),
                     .method = 8,
                     .flags = 1,
                     .uncompressedSize = 40}};
  layout.comment = "Archive remark";
  const RunResult result = Zipread("list --long " + Quote(Write("long.zip", BuildZip(layout))));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The CRC is printed as eight lowercase hex digits, the form the long listing uses.
  const std::string crc = [] {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", testing_support::TestCrc32("hello"));
    return std::string(text);
  }();
  EXPECT_NE(result.out.find("Stored   2003-04-05 06:07:08 " + crc + " - plain.txt"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("        40         12   70% Deflate"), std::string::npos)
      << result.out;
  // The encrypted entry is marked " * " where the stored one shows " - ".
  EXPECT_NE(result.out.find(" * locked.bin"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nArchive remark\n"), std::string::npos) << result.out;
}

TEST_F(ZipreadList, HelpDocumentsEveryOption) {
  const RunResult result = Zipread("--help");
  EXPECT_EQ(result.exitCode, 0);
  // Each word needs only to appear somewhere in stdout, as a substring.
  for (const char* word :
       {"list", "--sort", "--codepage", "--incomplete", "--long", "multi", "bad", "notzip", "name",
        "filename", "directory", "date", "compressed", "uncompressed", "rate", "none"}) {
    EXPECT_NE(result.out.find(word), std::string::npos) << word;
  }
}

TEST_F(ZipreadList, BadCommandLinesExit2) {
  // The cases are an empty command, a verb without an archive, a bad value for each option, an
  // unknown option and an unknown verb. Each must exit 2, print nothing on stdout and show the
  // usage on stderr.
  for (const char* arguments :
       {"", "list", "list --sort sideways x.zip", "list --codepage x a.zip",
        "list --incomplete maybe a.zip", "list --bogus a.zip", "frobnicate a.zip"}) {
    const RunResult result = Zipread(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_EQ(result.out, "") << arguments;
    EXPECT_NE(result.err.find("usage: zipread"), std::string::npos) << arguments;
  }
}

}  // namespace
