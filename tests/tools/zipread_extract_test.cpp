// zipread extract against the peers: what Info-ZIP zip and 7-Zip pack, zipread must restore
// exactly as `unzip` does (content, file times, permissions), and its exit code must tell a
// clean run (0) from skipped entries (1) and a failed archive (2). Nothing goes to stdout.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/unzip/central_directory_reader.h"
#include "tests/zip_builder.h"
#include "unzip/cipher.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Each test gets its own TempDir. Zipread passes its arguments through the shell as they are, so
// callers must Quote every path themselves.
class ZipreadExtract : public testing::Test {
 protected:
  RunResult Zipread(const std::string& arguments) {
    return RunShell(Quote(ToolPath("zipread")) + " extract " + arguments);
  }
  // A folder with nested directories, an empty directory, empty files, a file of several
  // 32 KiB chunks, a read-only and an executable file; times on even seconds, the DOS grain.
  std::string MakeTree() {
    const fs::path root = dir.Path() / "tree";
    fs::create_directories(root / "dir" / "sub");
    fs::create_directories(root / "empty dir");
    // A folder and a file with non-ASCII names show that UTF-8 names survive each writer and both
    // extractors.
    fs::create_directories(root / "资料");
    WriteFile(root / "a.txt", "alpha\n");
    WriteFile(root / "zero", "");
    WriteFile(root / "dir" / "zero too", "");
    std::string big;
    // The i / 977 term shifts the 256-byte cycle of i * 131 by one every 977 bytes, so the 90000
    // bytes (about 2.7 chunks of 32 KiB) never repeat a short pattern exactly.
    for (int i = 0; i < 90000; ++i) big.push_back(static_cast<char>((i * 131 + i / 977) & 0xFF));
    WriteFile(root / "dir" / "sub" / "big.bin", big);
    WriteFile(root / "资料" / "合同.txt", "contract\n");
    WriteFile(root / "run.sh", "#!/bin/sh\necho hi\n");
    fs::permissions(root / "run.sh",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    WriteFile(root / "locked.txt", "read only\n");
    // The bits are lowered only after WriteFile, since the file could not be written once it is
    // read-only.
    fs::permissions(root / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // Subtracting the remainder modulo 2 s rounds down to an even second, e.g. 1001.7 s becomes
    // 1000 s, so the DOS time a writer stores loses nothing.
    const auto even = when - (when.time_since_epoch() % std::chrono::seconds(2));
    // Only regular files are retimed; folders keep the times they were made with.
    for (const auto& item : fs::recursive_directory_iterator(root))
      if (item.is_regular_file()) fs::last_write_time(item.path(), even);
    return root.string();
  }

  TempDir dir;
};

// An empty password means neither -P nor -p is passed, so the same test serves plain writers.
struct WriterCase {
  const char* name;
  const char* command;  // run inside the tree; %s is the archive
  const char* password;
};

class ZipreadExtractWriters : public ZipreadExtract,
                              public testing::WithParamInterface<WriterCase> {};

// Packs the tree with the writer, then restores it once with unzip into ref and once with zipread
// into ours; both trees must match in content, time and mode, and zipread must print nothing on
// either stream.
TEST_P(ZipreadExtractWriters, RestoresWhatUnzipRestores) {
  if (!Have("unzip") || !Have("zip") || !Have("7zz")) GTEST_SKIP() << "zip, unzip or 7zz missing";
  const std::string tree = MakeTree();
  const std::string archive = dir / "made.zip";
  char command[512];
  std::snprintf(command, sizeof command, GetParam().command, Quote(archive).c_str());
  // The writer runs inside the tree so that "." stores names relative to it.
  ASSERT_EQ(0, RunShell("cd " + Quote(tree) + " && " + command).exitCode);
  const std::string password = GetParam().password;
  // unzip takes the password as -P, zipread as -p; both pieces are empty when there is none.
  const std::string pw = password.empty() ? "" : " -P " + password;
  ASSERT_EQ(
      0, RunShell("unzip -q" + pw + " " + Quote(archive) + " -d " + Quote(dir / "ref")).exitCode);
  const std::string ours = password.empty() ? "" : "-p " + password + " ";
  const RunResult result = Zipread(ours + "-d " + Quote(dir / "ours") + " " + Quote(archive));
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("", result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(TreeSnapshot(dir.Path() / "ref", TreeDetail::ContentTimeMode),
            TreeSnapshot(dir.Path() / "ours", TreeDetail::ContentTimeMode));
}

// A separate fixture lets the wrong-password test run on the encrypting writers alone.
class ZipreadExtractEncrypted : public ZipreadExtractWriters {};

// The header check compares one byte, so about one wrong password in 256 passes it for a given
// entry, and an empty entry then passes its CRC too. The writers salt their headers at random,
// so pick a wrong password that every entry of this archive refuses.
std::string PasswordEveryEntryRefuses(const std::string& zip) {
  const std::vector<RawEntry> entries = ReadCentralDirectory(zip);
  // Tries nope0, nope1, … until one fails the check byte of every encrypted entry. Each entry lets
  // a wrong password through with odds of 1 in 256, so with 10 encrypted entries about
  // (255/256)^10 ≈ 96% of candidates qualify and the loop ends within a few attempts.
  for (int attempt = 0;; ++attempt) {
    const std::string candidate = "nope" + std::to_string(attempt);
    bool refused = true;
    for (const RawEntry& e : entries) {
      // Entries without flag bit 0 are not encrypted and have no header to check.
      if (!(e.flags & 1)) continue;
      uint8_t header[kEncryptHeaderSize];
      for (int i = 0; i < kEncryptHeaderSize; ++i)
        header[i] = static_cast<uint8_t>(zip.at(e.dataOffset + i));
      // With a data descriptor (bit 3) the CRC is not known when the header is written, so the
      // check byte is bits 8–15 of dosDateTime; otherwise it is the top byte of the CRC.
      const uint8_t check = (e.flags & 8) ? static_cast<uint8_t>(e.dosDateTime >> 8)
                                          : static_cast<uint8_t>(e.crc >> 24);
      // ZipCrypto keys start from the password for each entry, so every entry is checked with a
      // new cipher.
      TZipCipher cipher;
      if (cipher.DecryptHeader(candidate, header) == check) refused = false;
    }
    if (refused) return candidate;
  }
}

// A wrong password fails entries, not the archive, hence exit 1. Only folders may remain under
// ours; the iterator throws if ours does not exist, so zipread must make the destination even when
// every entry fails.
TEST_P(ZipreadExtractEncrypted, WrongPasswordWritesNoFileAndExits1) {
  if (!Have("zip") || !Have("7zz")) GTEST_SKIP() << "zip or 7zz missing";
  const std::string tree = MakeTree();
  const std::string archive = dir / "made.zip";
  char command[512];
  std::snprintf(command, sizeof command, GetParam().command, Quote(archive).c_str());
  ASSERT_EQ(0, RunShell("cd " + Quote(tree) + " && " + command).exitCode);
  const std::string wrong = PasswordEveryEntryRefuses(ReadFile(archive));
  const RunResult result =
      Zipread("-p " + wrong + " -d " + Quote(dir / "ours") + " " + Quote(archive));
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos, result.err.find("wrong password")) << result.err;
  for (const auto& item : fs::recursive_directory_iterator(dir.Path() / "ours"))
    EXPECT_TRUE(item.is_directory()) << item.path();
}

// -0 stores the data and -9 deflates at the highest level.
const WriterCase kPlainWriters[] = {{"ZipStored", "zip -qr -0 %s .", ""},
                                    {"ZipBest", "zip -qr -9 %s .", ""}};
const WriterCase kEncryptingWriters[] = {
    {"ZipEncrypted", "zip -qr -P secret %s .", "secret"},
    {"ZipEncryptedStored", "zip -qr -0 -P secret %s .", "secret"},
    {"SevenZipCrypto", "7zz a -tzip -psecret -mem=ZipCrypto %s . >/dev/null", "secret"},
    {"SevenZipCryptoStored", "7zz a -tzip -psecret -mem=ZipCrypto -mx0 %s . >/dev/null", "secret"}};

std::string WriterName(const testing::TestParamInfo<WriterCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Plain, ZipreadExtractWriters, testing::ValuesIn(kPlainWriters),
                         WriterName);
// The encrypting writers feed both the round trip against unzip and the wrong-password suite.
INSTANTIATE_TEST_SUITE_P(Encrypting, ZipreadExtractWriters, testing::ValuesIn(kEncryptingWriters),
                         WriterName);
INSTANTIATE_TEST_SUITE_P(Encrypting, ZipreadExtractEncrypted, testing::ValuesIn(kEncryptingWriters),
                         WriterName);

// zip reading standard input writes data descriptors (flag bit 3) for every entry.
TEST_F(ZipreadExtract, StreamedEntriesWithDataDescriptors) {
  if (!Have("zip")) GTEST_SKIP() << "zip missing";
  const std::string archive = dir / "streamed.zip";
  // Given "-", zip reads standard input and stores an entry named "-", which is why the output
  // file below is called "-".
  ASSERT_EQ(0, RunShell("printf 'piped text\\n' | zip -q -P pw " + Quote(archive) + " -").exitCode);
  // ": |" feeds an empty stream, giving an encrypted entry with no data behind a data descriptor.
  ASSERT_EQ(0, RunShell(": | zip -q -P pw " + Quote(dir / "empty.zip") + " -").exitCode);
  for (const char* name : {"streamed.zip", "empty.zip"}) {
    const fs::path out = dir.Path() / (std::string("out-") + name);
    const RunResult result = Zipread("-p pw -d " + Quote(out.string()) + " " + Quote(dir / name));
    EXPECT_EQ(0, result.exitCode) << result.err;
  }
  EXPECT_EQ("piped text\n", ReadFile(dir.Path() / "out-streamed.zip" / "-"));
  EXPECT_EQ("", ReadFile(dir.Path() / "out-empty.zip" / "-"));
}

TEST_F(ZipreadExtract, ClimbingNamesStayInsideTheDestination) {
  ZipArchiveSpec spec;
  for (const char* name : {"../x", "a/../../y", "..\\z", "harmless.txt", "d/ok.txt"})
    spec.entries.push_back({.name = name, .data = name});
  WriteFile(dir.Path() / "evil.zip", BuildZip(spec));
  // The destination sits two levels below dir, so a one-level climb would land in deep and a
  // two-level climb in dir; the scan below catches both.
  fs::create_directories(dir.Path() / "deep" / "dest");
  const RunResult result =
      Zipread("-d " + Quote(dir / "deep/dest") + " " + Quote(dir / "evil.zip"));
  // The climbing names cost no failure: the run still exits 0, and only where things land is
  // checked.
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("harmless.txt", ReadFile(dir.Path() / "deep/dest/harmless.txt"));
  EXPECT_EQ("d/ok.txt", ReadFile(dir.Path() / "deep/dest/d/ok.txt"));
  // Everything there is lies below the destination.
  std::vector<std::string> outside;
  for (const auto& item : fs::recursive_directory_iterator(dir.Path())) {
    const std::string rel = fs::relative(item.path(), dir.Path()).generic_string();
    // Besides the destination, only the folder deep and the archive itself may exist under dir.
    if (rel.rfind("deep/dest", 0) != 0 && rel != "deep" && rel != "evil.zip")
      outside.push_back(rel);
  }
  // The message is streamed only when the expectation fails, so front() is reached only when
  // outside holds something.
  EXPECT_TRUE(outside.empty()) << outside.front();
}

TEST_F(ZipreadExtract, DosMadeGbkNamesBecomeUtf8Files) {
  // --codepage 936 decodes names that lack the UTF-8 flag as GBK; the contents keep their \r\n, so
  // no line endings are converted.
  const RunResult result = Zipread("--codepage 936 -d " + Quote(dir / "out") + " " +
                                   Quote(TestData("gbk-dos-names.zip")));
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ("contract\r\n", ReadFile(dir.Path() / "out" / "资料" / "合同.txt"));
  EXPECT_EQ("ride\r\n", ReadFile(dir.Path() / "out" / "乗.txt"));
  EXPECT_EQ("plain ASCII name\r\n", ReadFile(dir.Path() / "out" / "readme.txt"));
}

struct OptionCase {
  const char* name;
  const char* options;  // before the archive
  const char* patterns;
  int exitCode;
  // Keys ending in "/" are folders with empty content; the map is compared with TreeSnapshot of
  // the destination.
  std::map<std::string, std::string> tree;  // below the destination, content only
};

class ZipreadExtractOptions : public ZipreadExtract,
                              public testing::WithParamInterface<OptionCase> {};

TEST_P(ZipreadExtractOptions, ShapeTheResult) {
  ZipArchiveSpec spec;
  // There is no folder entry for Top/in/, so the expected Top/in/ shows that parent folders are
  // made as needed.
  for (const char* name : {"Top/", "Top/in/f.txt", "Top/g.TXT", "h.bin"})
    spec.entries.push_back({.name = name, .data = std::string(name).back() == '/' ? "" : name});
  WriteFile(dir.Path() / "a.zip", BuildZip(spec));
  fs::create_directories(dir.Path() / "out");
  // An existing h.bin makes the overwrite policy visible: it keeps "existing" unless replaced.
  WriteFile(dir.Path() / "out" / "h.bin", "existing");
  const RunResult result = Zipread(std::string(GetParam().options) + " -d " + Quote(dir / "out") +
                                   " " + Quote(dir / "a.zip") + " " + GetParam().patterns);
  EXPECT_EQ(GetParam().exitCode, result.exitCode) << result.err;
  EXPECT_EQ("", result.out);
  EXPECT_EQ(GetParam().tree, TreeSnapshot(dir.Path() / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, ZipreadExtractOptions,
    testing::Values(OptionCase{"Everything",
                               "-o always",
                               "",
                               0,
                               {{"Top/", ""},
                                {"Top/in/", ""},
                                {"Top/in/f.txt", "Top/in/f.txt"},
                                {"Top/g.TXT", "Top/g.TXT"},
                                {"h.bin", "h.bin"}}},
                    OptionCase{"NeverReplaces",
                               "-o never",
                               "",
                               1,
                               {{"Top/", ""},
                                {"Top/in/", ""},
                                {"Top/in/f.txt", "Top/in/f.txt"},
                                {"Top/g.TXT", "Top/g.TXT"},
                                {"h.bin", "existing"}}},
                    OptionCase{"PromptWithoutTerminalKeeps",
                               "",
                               "",
                               1,
                               {{"Top/", ""},
                                {"Top/in/", ""},
                                {"Top/in/f.txt", "Top/in/f.txt"},
                                {"Top/g.TXT", "Top/g.TXT"},
                                {"h.bin", "existing"}}},
                    OptionCase{
                        "Junk",
                        "-j -o always",
                        "",
                        0,
                        {{"f.txt", "Top/in/f.txt"}, {"g.TXT", "Top/g.TXT"}, {"h.bin", "h.bin"}}},
                    OptionCase{"Root",
                               "--root top -o always",
                               "'top/*.txt'",
                               0,
                               {{"in/", ""},
                                {"in/f.txt", "Top/in/f.txt"},
                                {"g.TXT", "Top/g.TXT"},
                                {"h.bin", "existing"}}},
                    OptionCase{"Patterns",
                               "",
                               "'*/IN/*' nothing",
                               0,
                               {{"Top/", ""},
                                {"Top/in/", ""},
                                {"Top/in/f.txt", "Top/in/f.txt"},
                                {"h.bin", "existing"}}}),
    [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

struct ArchiveFailureCase {
  const char* name;
  // An empty string makes the test write no input file, for the Missing case.
  std::string bytes;  // empty: no file at all
  const char* message;
};

class ZipreadExtractFailure : public ZipreadExtract,
                              public testing::WithParamInterface<ArchiveFailureCase> {};

TEST_P(ZipreadExtractFailure, ReportsOnStderrAndExits2) {
  const fs::path archive = dir.Path() / "input.zip";
  if (!GetParam().bytes.empty()) WriteFile(archive, GetParam().bytes);
  const RunResult result =
      Zipread("--incomplete bad -d " + Quote(dir / "out") + " " + Quote(archive.string()));
  // Exit 2 marks a failure of the archive as a whole, apart from the exit 1 for skipped entries.
  EXPECT_EQ(2, result.exitCode);
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos, result.err.find(GetParam().message)) << result.err;
}

ArchiveFailureCase CutStoredEntry() {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "s.bin", .data = std::string(50000, 's')});
  std::string bytes = BuildZip(spec);
  // The central directory claims more data than the file holds.
  const size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
  const uint32_t claimed = 60000;
  // Offset 20 of a central directory header holds the compressed size, written little-endian:
  // 60000 claims 10000 more bytes than the 50000 the entry holds.
  for (int k = 0; k < 4; ++k) bytes[central + 20 + k] = static_cast<char>(claimed >> (8 * k));
  return {"CutStored", bytes, "Premature end of file reached"};
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ZipreadExtractFailure,
    testing::Values(ArchiveFailureCase{"Missing", "", "input.zip"},
                    ArchiveFailureCase{"NotAZip", "no archive here", "Not a valid zip file!"},
                    CutStoredEntry()),
    [](const testing::TestParamInfo<ArchiveFailureCase>& info) { return info.param.name; });

}  // namespace
