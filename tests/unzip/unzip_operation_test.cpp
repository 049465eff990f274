// The unzip operation end to end: archives written by Info-ZIP zip and 7-Zip, and small
// archives built here to show one rule each (selection, paths, overwrite policy, passwords,
// CRC failures, attributes, failures that end the operation).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_faults.h"
#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/user_interface.h"
#include "tests/encrypt_forward.h"
#include "tests/raw_deflate.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/unzip/central_directory_reader.h"
#include "tests/zip_builder.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Compared with FileAge of the extracted files, so it must equal the DOS date-time the fixture
// archives carry; the even second fits the two-second steps of DOS time.
const uint32_t kFixtureTime = DosDateTime(2021, 3, 4, 5, 6, 8);

std::string ReadmeText() {
  std::string text;
  char line[64];
  for (int i = 1; i <= 50; ++i) {
    snprintf(line, sizeof line, "Line %02d of the readme file.\n", i);
    text += line;
  }
  return text;
}

// Eight copies of every byte value from 0 to 255, 2048 bytes in all, so every byte value passes
// through extraction.
std::string DataBin() {
  std::string data;
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<char>(b));
  return data;
}

// What make_fixtures.sh packed: relative path -> content, "/" ending a directory.
std::map<std::string, std::string> FixtureTree() {
  // Seven entries, four files and three directories: the counts 7 and 3 in the tool-archive tests
  // come from here.
  return {{"readme.txt", ReadmeText()},
          {"empty.txt", ""},
          {"docs/", ""},
          {"docs/notes.txt", "Notes: the quick brown fox jumps over the lazy dog.\n"},
          {"docs/deep/", ""},
          {"docs/deep/data.bin", DataBin()},
          {"emptydir/", ""}};
}

// Builds a map in the same form as FixtureTree so that whole trees compare with one equality.
// Links are keyed with a trailing "@" and are not entered, because recursive_directory_iterator
// does not follow directory links by default. A missing root gives an empty map.
std::map<std::string, std::string> ListTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(item.path(), root).generic_string();
    if (item.is_symlink())
      tree[rel + "@"] = "";
    else if (item.is_directory())
      tree[rel + "/"] = "";
    else
      tree[rel] = ReadFile(item.path());
  }
  return tree;
}

struct SkipRecord {
  TSkipReason reason;
  std::string fName;
  int32_t index;
  bool operator==(const SkipRecord&) const = default;
};

// Answers message boxes as told and remembers their texts.
class ScriptedInterface : public TUserInterface {
 public:
  // Yes/no boxes get the scripted answer and every other box gets IDOK; caption and text are
  // recorded so tests can check which boxes appeared.
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    boxes.push_back(caption + ": " + text);
    return (flags & MB_BUTTONMASK) == MB_YESNO ? answer : IDOK;
  }
  std::vector<std::string> boxes;
  int answer = IDNO;
};

class ExtractionTest : public testing::Test {
 protected:
  // Every test starts out extracting all entries, recreating directories and overwriting without
  // asking; the three handlers record skips, bad-CRC indexes and completion counts for the
  // assertions.
  void SetUp() override {
    SetUserInterface(&ui_);
    unzip_.DoAll = true;
    unzip_.RecreateDirs = true;
    unzip_.OverwriteMode = TUZOverwriteMode::Always;
    unzip_.OnSkippingFile = [this](TUnZip&, TSkipReason reason, const std::string& fName,
                                   int32_t index, bool&) {
      skips_.push_back({reason, fName, index});
    };
    unzip_.OnBadCRC = [this](TUnZip&, uint32_t, uint32_t, int32_t index) {
      badCrcs_.push_back(index);
    };
    unzip_.OnUnZipComplete = [this](TUnZip&, int32_t count) { completed_.push_back(count); };
  }
  // The interface is a fixture member, so the global pointer is cleared before the member is
  // destroyed.
  void TearDown() override { SetUserInterface(nullptr); }

  // Both paths go through FromOsPath because the component takes the system's form of a name; the
  // result is the count ExtractFiles returns.
  int32_t Extract(const std::string& archive) {
    unzip_.SetZipName(FromOsPath(archive));
    unzip_.SetDestDir(FromOsPath(Dest().string()));
    return unzip_.ExtractFiles();
  }
  std::string Build(const ZipArchiveSpec& spec, const std::string& name = "built.zip") {
    const std::string path = tmp_ / name;
    WriteFile(path, BuildZip(spec));
    return path;
  }
  fs::path Dest() const { return tmp_.Path() / "out"; }
  // The system's form of a path below the destination.
  std::string SysDest(const std::string& relative) const {
    return FromOsPath((Dest() / relative).string());
  }

  TempDir tmp_;
  ScriptedInterface ui_;
  TUnZip unzip_;
  std::vector<SkipRecord> skips_;
  std::vector<int32_t> badCrcs_;
  std::vector<int32_t> completed_;
};

// ---------------------------------------------------------------------------------------------
// Archives from real tools

struct ToolArchive {
  const char* file;
  const char* password;
};

class ToolArchives : public ExtractionTest, public testing::WithParamInterface<ToolArchive> {};

// Each tool archive, plain or encrypted, must give the same seven-entry tree, with no skips or CRC
// failures and the fixture time on every file.
TEST_P(ToolArchives, ExtractExactlyWithTheEntriesTimes) {
  unzip_.Password = GetParam().password;
  EXPECT_EQ(7, Extract(TestData(std::string("extract/") + GetParam().file)));
  EXPECT_EQ(FixtureTree(), ListTree(Dest()));
  EXPECT_TRUE(skips_.empty());
  EXPECT_TRUE(badCrcs_.empty());
  for (const char* file : {"readme.txt", "empty.txt", "docs/notes.txt", "docs/deep/data.bin"})
    EXPECT_EQ(static_cast<int32_t>(kFixtureTime), FileAge(SysDest(file))) << file;
  EXPECT_EQ(std::vector<int32_t>{7}, completed_);
}

class EncryptedToolArchives : public ToolArchives {};

TEST_P(EncryptedToolArchives, WrongPasswordWritesNoFile) {
  unzip_.Password = "not the password";
  // Only the three directory entries count; they need no password.
  EXPECT_EQ(3, Extract(TestData(std::string("extract/") + GetParam().file)));
  // Every item left in the destination is a directory, so no file from a wrongly decrypted entry
  // remains.
  for (const auto& [name, content] : ListTree(Dest())) EXPECT_EQ('/', name.back()) << name;
  ASSERT_EQ(4u, skips_.size());
  // There are four skips, one per file entry, each for a wrong password and each reported under a
  // name that is not a path in the destination.
  for (const SkipRecord& skip : skips_) {
    EXPECT_EQ(TSkipReason::srWrongPassword, skip.reason);
    EXPECT_EQ(std::string::npos, skip.fName.find(FromOsPath(Dest().string()))) << skip.fName;
  }
}

// Test mode decodes and checks every entry and makes nothing, not even the destination.
TEST_P(EncryptedToolArchives, TestModeChecksEveryEntryAndMakesNothing) {
  // In test mode OnEndUnZip still fires for each file entry checked, four of the seven. The second
  // run, with a wrong password, skips those four and counts the three directories, and after both
  // runs the destination has not been created.
  unzip_.TestOnly = true;
  std::vector<std::string> ended;
  unzip_.OnEndUnZip = [&](TUnZip&, int32_t, const std::string& fName) { ended.push_back(fName); };
  unzip_.Password = GetParam().password;
  EXPECT_EQ(7, Extract(TestData(std::string("extract/") + GetParam().file)));
  EXPECT_EQ(4u, ended.size()) << "every file entry was checked";
  EXPECT_TRUE(skips_.empty());
  unzip_.Password = "not the password";
  EXPECT_EQ(3, Extract(TestData(std::string("extract/") + GetParam().file)));
  EXPECT_EQ(4u, skips_.size());
  EXPECT_FALSE(fs::exists(Dest()));
}

// Parameter names in gtest may hold only letters, digits and underscores, so every other character
// of the file name becomes '_'.
std::string ArchiveTestName(const testing::TestParamInfo<ToolArchive>& info) {
  std::string name = info.param.file;
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

const ToolArchive kEncryptedArchives[] = {{"infozip-encrypted.zip", "secret"},
                                          {"infozip-encrypted-stored.zip", "secret"},
                                          {"7z-zipcrypto.zip", "secret"},
                                          {"7z-zipcrypto-stored.zip", "secret"}};

INSTANTIATE_TEST_SUITE_P(Plain, ToolArchives,
                         testing::Values(ToolArchive{"infozip-stored.zip", ""},
                                         ToolArchive{"infozip-deflated.zip", ""}),
                         ArchiveTestName);
INSTANTIATE_TEST_SUITE_P(Encrypted, ToolArchives, testing::ValuesIn(kEncryptedArchives),
                         ArchiveTestName);
INSTANTIATE_TEST_SUITE_P(Encrypted, EncryptedToolArchives, testing::ValuesIn(kEncryptedArchives),
                         ArchiveTestName);

TEST_F(ExtractionTest, StreamedEntryWithDataDescriptorChecksTheTime) {
  unzip_.Password = "secret";
  EXPECT_EQ(1, Extract(TestData("extract/infozip-streamed.zip")));
  // The entry's name is "-", so the file is read back from Dest()/"-". Its sizes and CRC follow
  // the data in a descriptor, so the local header has no CRC for the traditional password check,
  // and the check byte is compared with the file time instead.
  EXPECT_EQ(ReadFile(Dest() / "-"), "streamed through a pipe\n");
}

// Archives of old DOS tools: every method dispatches to its decoder and the CRCs match.
struct LegacyArchive {
  const char* file;
  std::map<std::string, uint32_t> crcs;  // file name -> CRC-32 of its content
};

class LegacyArchives : public ExtractionTest, public testing::WithParamInterface<LegacyArchive> {};

TEST_P(LegacyArchives, DecodeToTheirStoredCrc) {
  // Skipped when the shared legacy fixtures are absent. Otherwise the count must equal the number
  // of listed files and every extracted file's CRC must match, which shows each method reached a
  // working decoder.
  SKIP_WITHOUT_SHARED_FIXTURES();
  const int32_t entries = static_cast<int32_t>(GetParam().crcs.size());
  EXPECT_EQ(entries, Extract(SharedFixture(std::string("legacy/") + GetParam().file)));
  EXPECT_TRUE(badCrcs_.empty());
  std::map<std::string, uint32_t> crcs;
  for (const auto& [name, content] : ListTree(Dest())) crcs[name] = TestCrc32(content);
  EXPECT_EQ(GetParam().crcs, crcs);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LegacyArchives,
    testing::Values(LegacyArchive{"shrunk.zip", {{"FIRST.TXT", 0x22957a6e}}},
                    LegacyArchive{"shrunk-two-files.zip",
                                  {{"TEST1.XML", 0x393a497a}, {"TEST2.XML", 0xd19abf92}}},
                    LegacyArchive{"reduced-factor4.zip", {{"first.txt", 0x22957a6e}}},
                    LegacyArchive{"imploded.zip", {{"first.txt", 0x22957a6e}}},
                    LegacyArchive{"imploded-4k-2trees.zip", {{"HEADER.TXT", 0x3222d8c7}}},
                    LegacyArchive{"imploded-8k-3trees.zip", {{"LICENSE.TXT", 0x495fc599}}}),
    [](const testing::TestParamInfo<LegacyArchive>& info) {
      std::string name = info.param.file;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// ---------------------------------------------------------------------------------------------
// Passwords

TEST_F(ExtractionTest, BadPasswordHandlerSuppliesThePasswordOnce) {
  unzip_.Password = "wrong";
  int asked = 0, started = 0;
  // The handler receives the current password in newPassword, and setting a different one retries
  // the entry. It is asked only once because the new password replaces Password for the entries
  // that follow. Started counts the four file entries, because a retry after the header check does
  // not call OnStartUnZip again.
  unzip_.OnBadPassword = [&](TUnZip&, int32_t, std::string& newPassword) {
    ++asked;
    EXPECT_EQ("wrong", newPassword);
    newPassword = "secret";
  };
  unzip_.OnStartUnZip = [&](TUnZip&, int32_t, std::string&, bool&) { ++started; };
  EXPECT_EQ(7, Extract(TestData("extract/7z-zipcrypto.zip")));
  EXPECT_EQ(FixtureTree(), ListTree(Dest()));
  EXPECT_EQ(1, asked);    // the new password stays in force for the next entries
  EXPECT_EQ(4, started);  // a header retry is no new attempt
  EXPECT_EQ("secret", unzip_.Password);
}

TEST_F(ExtractionTest, BadPasswordHandlerReturningTheSamePasswordSkips) {
  unzip_.Password = "wrong";
  int asked = 0;
  unzip_.OnBadPassword = [&](TUnZip&, int32_t, std::string&) { ++asked; };
  // A handler that leaves the password unchanged gives up the entry: it is asked once per file
  // entry, each of those entries is skipped, and only the three directories are counted.
  EXPECT_EQ(3, Extract(TestData("extract/7z-zipcrypto.zip")));
  EXPECT_EQ(4, asked);
  EXPECT_EQ(4u, skips_.size());
}

// An entry whose header check passes but whose data fail the CRC: the handler is asked again
// and a new password retries the whole entry, OnStartUnZip included.
TEST_F(ExtractionTest, CrcFailureOfEncryptedEntryOffersANewPassword) {
  std::string zip = ReadFile(TestData("extract/7z-zipcrypto-stored.zip"));
  for (const RawEntry& e : ReadCentralDirectory(zip))
    if (e.name == "readme.txt") {
      // Offset 12 skips the traditional encryption header, so the flipped bit lies 100 bytes into
      // readme.txt's stored data: the password check passes and only the CRC fails.
      zip[e.dataOffset + 12 + 100] ^= 0x01;  // a flipped bit in the data, not the header
    }
  const std::string path = tmp_ / "damaged.zip";
  WriteFile(path, zip);
  unzip_.Password = "secret";
  std::vector<std::string> offered;
  // The first call changes the password, so readme.txt is started again; the second password then
  // fails the header check, the handler is asked again, and leaving it unchanged ends in a
  // wrong-password skip. Started is five (four files plus the retry), and six of the seven entries
  // count.
  unzip_.OnBadPassword = [&](TUnZip&, int32_t, std::string& newPassword) {
    offered.push_back(newPassword);
    if (offered.size() == 1) newPassword = "secret2";  // differs: retry; its header then fails
  };
  int started = 0;
  unzip_.OnStartUnZip = [&](TUnZip&, int32_t, std::string&, bool&) { ++started; };
  EXPECT_EQ(6, Extract(path));
  EXPECT_FALSE(fs::exists(Dest() / "readme.txt"));
  ASSERT_GE(offered.size(), 2u);
  EXPECT_EQ("secret", offered[0]);
  EXPECT_EQ(5, started);  // four files, readme.txt twice
  ASSERT_FALSE(skips_.empty());
  EXPECT_EQ(TSkipReason::srWrongPassword, skips_.back().reason);
  EXPECT_EQ("readme.txt", skips_.back().fName);
}

// AES entries answer a wrong password through the verifier as the traditional header check
// does: the handler's new password re-reads salt and verifier (the stream steps back over them,
// the size gets them back); an authentication failure is damage, reported as a CRC failure,
// and offers no new password.
class AesPasswords : public ExtractionTest {
 protected:
  // The archive is made with 7zz at run time, AES-256 with password "secret": a.txt of 5000
  // numbered lines and the short b.txt, with no directory entries. The test is skipped where 7zz
  // is not installed.
  void SetUp() override {
    ExtractionTest::SetUp();
    if (!testing_support::Have("7zz")) GTEST_SKIP() << "7zz missing";
    fs::create_directories(tmp_.Path() / "src");
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "row " + std::to_string(i) + "\n";
    WriteFile(tmp_.Path() / "src" / "a.txt", text);
    WriteFile(tmp_.Path() / "src" / "b.txt", "bravo\n");
    ASSERT_EQ(0, testing_support::RunShell("cd " + testing_support::Quote(tmp_ / "src") +
                                           " && 7zz a -tzip -psecret -mem=AES256 ../aes.zip . "
                                           ">/dev/null")
                     .exitCode);
  }
  std::string archive_ = tmp_ / "aes.zip";
};

// Both entries come out after a single question: the new password given for the first entry serves
// the second, and no entry is started twice.
TEST_F(AesPasswords, HandlerSuppliesThePasswordOnce) {
  unzip_.Password = "wrong";
  int asked = 0, started = 0;
  unzip_.OnBadPassword = [&](TUnZip&, int32_t, std::string& newPassword) {
    ++asked;
    newPassword = "secret";
  };
  unzip_.OnStartUnZip = [&](TUnZip&, int32_t, std::string&, bool&) { ++started; };
  EXPECT_EQ(2, Extract(archive_));
  EXPECT_EQ(ReadFile(tmp_.Path() / "src" / "a.txt"), ReadFile(Dest() / "a.txt"));
  EXPECT_EQ("bravo\n", ReadFile(Dest() / "b.txt"));
  EXPECT_EQ(1, asked);
  EXPECT_EQ(2, started);
  EXPECT_TRUE(skips_.empty());
}

// With no directory entries, refusing a new password leaves nothing counted and nothing in the
// destination.
TEST_F(AesPasswords, HandlerReturningTheSamePasswordSkips) {
  unzip_.Password = "wrong";
  int asked = 0;
  unzip_.OnBadPassword = [&](TUnZip&, int32_t, std::string&) { ++asked; };
  EXPECT_EQ(0, Extract(archive_));
  EXPECT_EQ(2, asked);
  ASSERT_EQ(2u, skips_.size());
  for (const SkipRecord& skip : skips_) EXPECT_EQ(TSkipReason::srWrongPassword, skip.reason);
  EXPECT_TRUE(ListTree(Dest()).empty());
}

TEST_F(AesPasswords, AuthenticationFailureIsACrcFailureWithoutAPasswordQuestion) {
  std::string zip = ReadFile(archive_);
  // AES-256 data begin with 16 bytes of salt and a 2-byte verifier, so the flipped bit lies 40
  // bytes into a.txt's encrypted data and the password check still passes.
  for (const RawEntry& e : ReadCentralDirectory(zip))
    if (e.name == "a.txt") zip[e.dataOffset + 16 + 2 + 40] ^= 0x04;  // past salt and verifier
  WriteFile(archive_, zip);
  unzip_.Password = "secret";
  int asked = 0;
  unzip_.OnBadPassword = [&](TUnZip&, int32_t, std::string&) { ++asked; };
  bool authentication = false;
  // AuthenticationFailed is read inside the handler because the component reports it only while
  // OnBadCRC runs, as the check after the run shows.
  unzip_.OnBadCRC = [&](TUnZip& sender, uint32_t, uint32_t, int32_t index) {
    badCrcs_.push_back(index);
    authentication = sender.AuthenticationFailed();
  };
  EXPECT_EQ(1, Extract(archive_));
  EXPECT_EQ(1u, badCrcs_.size());
  EXPECT_TRUE(authentication);
  EXPECT_FALSE(unzip_.AuthenticationFailed()) << "only while the event runs";
  EXPECT_EQ(0, asked);
  EXPECT_TRUE(skips_.empty());
  EXPECT_FALSE(fs::exists(Dest() / "a.txt"));
  EXPECT_EQ("bravo\n", ReadFile(Dest() / "b.txt"));
}

TEST_F(AesPasswords, TestModeFindsTheTamperedEntryAndWritesNothing) {
  unzip_.TestOnly = true;
  unzip_.Password = "secret";
  // The untouched archive first passes with both entries. After a.txt is damaged only b.txt counts
  // and one CRC failure is reported, and test mode creates no destination in either run.
  ASSERT_EQ(2, Extract(archive_));
  std::string zip = ReadFile(archive_);
  for (const RawEntry& e : ReadCentralDirectory(zip))
    if (e.name == "a.txt") zip[e.dataOffset + 16 + 2 + 40] ^= 0x04;
  WriteFile(archive_, zip);
  EXPECT_EQ(1, Extract(archive_));
  EXPECT_EQ(1u, badCrcs_.size());
  EXPECT_FALSE(fs::exists(Dest()));
}

TEST_F(ExtractionTest, TestModeFindsABadCrc) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "dir/", .data = ""});
  spec.entries.push_back({.name = "dir/bad.txt", .data = "damaged"});
  spec.entries.push_back({.name = "good.txt", .data = "fine"});
  std::string zip = BuildZip(spec);
  // Changing the first data byte of dir/bad.txt, index 1, breaks its CRC; in test mode the
  // directory and good.txt are counted, giving 2.
  zip[ReadCentralDirectory(zip)[1].dataOffset] = 'D';
  const std::string path = tmp_ / "crc.zip";
  WriteFile(path, zip);
  unzip_.TestOnly = true;
  EXPECT_EQ(2, Extract(path));
  EXPECT_EQ(std::vector<int32_t>{1}, badCrcs_);
  EXPECT_FALSE(fs::exists(Dest()));
}

// The cipher run forwards, as a writer does: 11 filler bytes, the CRC's check byte, the data.
std::string EncryptForTest(const std::string& plain, const std::string& password) {
  return testing_support::EncryptForward(
      std::string(11, '\x33') + static_cast<char>(TestCrc32(plain) >> 24) + plain, password);
}

struct MixedCase {
  const char* name;
  const char* password;
  int32_t extracted;
};

class EmptyPasswordArchive : public ExtractionTest,
                             public testing::WithParamInterface<MixedCase> {};

// An entry encrypted with the empty password beside a plain stored one: the plain entry is
// written unchanged whatever Password holds; the encrypted one only with the empty password.
TEST_P(EmptyPasswordArchive, PlainEntriesIgnoreThePassword) {
  ZipArchiveSpec spec;
  // Flag bit 0 marks the entry encrypted. Its stored bytes are the 12-byte header followed by six
  // encrypted bytes, so the uncompressed size is given as 6.
  spec.entries.push_back({.name = "secret.txt",
                          .data = EncryptForTest("hidden", ""),
                          .flags = 1,
                          .uncompressedSize = 6});
  spec.entries.push_back({.name = "plain.txt", .data = "visible"});
  std::string zip = BuildZip(spec);
  // The builder took the CRC of the stored bytes; the entry's is that of its plaintext.
  const RawEntry secret = ReadCentralDirectory(zip)[0];
  // Offset 16 of a central header and offset 14 of a local header hold the CRC; the write at 14
  // counts from the archive's start and so assumes the first entry's local header opens the
  // archive.
  PutLEAt(zip, secret.centralOffset + 16, TestCrc32("hidden"), 4);
  PutLEAt(zip, 14, TestCrc32("hidden"), 4);
  const std::string path = tmp_ / "mixed.zip";
  WriteFile(path, zip);
  unzip_.Password = GetParam().password;
  EXPECT_EQ(GetParam().extracted, Extract(path));
  EXPECT_EQ("visible", ReadFile(Dest() / "plain.txt"));
  EXPECT_EQ(GetParam().extracted == 2, fs::exists(Dest() / "secret.txt"));
  if (GetParam().extracted == 2) {
    EXPECT_EQ("hidden", ReadFile(Dest() / "secret.txt"));
  }
}

// With the empty password both entries count; any other password skips secret.txt and leaves the
// plain entry unaffected.
INSTANTIATE_TEST_SUITE_P(Passwords, EmptyPasswordArchive,
                         testing::Values(MixedCase{"Empty", "", 2}, MixedCase{"Other", "x", 1}),
                         [](const testing::TestParamInfo<MixedCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// Paths

TEST_F(ExtractionTest, ClimbingNamesStayInsideTheDestination) {
  ZipArchiveSpec spec;
  // Names that climb, are absolute or begin with "./": each is expected inside the destination
  // with the climbing parts and leading separators dropped, so "a/../../y" lands at "a/y".
  for (const char* name : {"../x", "a/../../y", "/abs/w", "ok.txt", "sub/ok2.txt", "./dot/t"})
    spec.entries.push_back({.name = name, .data = std::string("data of ") + name});
  // Drives and backslashes as separators belong to names made on DOS and Windows.
  for (const char* name : {"..\\z", "C:/drive/v", "C:u"})
    spec.entries.push_back({.name = name, .data = std::string("data of ") + name, .host = 0});
  const std::string archive = Build(spec);
  // The destination lies one level down, so anything climbing would land in tmp_.
  const int32_t count = Extract(archive);
  // Nine entries, none of them a directory, all counted; the directories in the expected tree come
  // from RecreateDirs. Host 0 makes backslashes and drive prefixes count in the DOS-made names, so
  // "..\\z" becomes z, "C:/drive/v" becomes drive/v and "C:u" becomes u.
  EXPECT_EQ(9, count);
  const std::map<std::string, std::string> expected = {{"x", "data of ../x"},
                                                       {"a/", ""},
                                                       {"a/y", "data of a/../../y"},
                                                       {"z", "data of ..\\z"},
                                                       {"abs/", ""},
                                                       {"abs/w", "data of /abs/w"},
                                                       {"drive/", ""},
                                                       {"drive/v", "data of C:/drive/v"},
                                                       {"u", "data of C:u"},
                                                       {"ok.txt", "data of ok.txt"},
                                                       {"sub/", ""},
                                                       {"sub/ok2.txt", "data of sub/ok2.txt"},
                                                       {"dot/", ""},
                                                       {"dot/t", "data of ./dot/t"}};
  EXPECT_EQ(expected, ListTree(Dest()));
  // Nothing beside the destination and the archive.
  std::vector<std::string> top;
  for (const auto& item : fs::directory_iterator(tmp_.Path()))
    top.push_back(item.path().filename().string());
  std::sort(top.begin(), top.end());
  // Only the archive and the destination sit in tmp_, so no name escaped to the level above the
  // destination.
  EXPECT_EQ((std::vector<std::string>{"built.zip", "out"}), top);
}

TEST_F(ExtractionTest, EmptyDestDirMeansTheCurrentDirectory) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "/rooted/file.txt", .data = "r"});
  spec.entries.push_back({.name = "plain.txt", .data = "p"});
  const std::string archive = Build(spec);
  fs::create_directory(Dest());
  // The working directory is restored before any expectation runs. With an empty DestDir, the
  // leading "/" of "/rooted/file.txt" is dropped and the file lands under the current directory.
  const std::string saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(FromOsPath(Dest().string())));
  unzip_.SetZipName(FromOsPath(archive));
  unzip_.SetDestDir("");
  const int32_t count = unzip_.ExtractFiles();
  SetCurrentDir(saved);
  EXPECT_EQ(2, count);
  EXPECT_EQ("r", ReadFile(Dest() / "rooted" / "file.txt"));
  EXPECT_EQ("p", ReadFile(Dest() / "plain.txt"));
}

struct PathCase {
  const char* name;
  bool recreateDirs;
  const char* rootDir;
  std::map<std::string, std::string> tree;
  // The root's own folder entry, once the root is dropped, names the destination: it is
  // skipped, not counted.
  int32_t extracted = 3;
};

class EntryPaths : public ExtractionTest, public testing::WithParamInterface<PathCase> {};

TEST_P(EntryPaths, LandWhereTheSettingsSay) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "Top/", .data = ""});
  spec.entries.push_back({.name = "Top/in/f.txt", .data = "f"});
  spec.entries.push_back({.name = "g.txt", .data = "g"});
  // In RootDropped, "tOP" matches "Top/" without regard to case and is cut from every name below
  // it, so Top/in/f.txt lands at in/f.txt and the Top/ entry itself is skipped. Flat drops every
  // directory part.
  unzip_.RecreateDirs = GetParam().recreateDirs;
  unzip_.SetRootDir(GetParam().rootDir);
  // With DoAll, directory entries count even when they are not made.
  EXPECT_EQ(GetParam().extracted, Extract(Build(spec)));
  EXPECT_EQ(GetParam().tree, ListTree(Dest()));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EntryPaths,
    testing::Values(
        PathCase{"Recreate",
                 true,
                 "",
                 {{"Top/", ""}, {"Top/in/", ""}, {"Top/in/f.txt", "f"}, {"g.txt", "g"}}},
        PathCase{"Flat", false, "", {{"f.txt", "f"}, {"g.txt", "g"}}},
        PathCase{
            "RootDropped", true, "tOP", {{"in/", ""}, {"in/f.txt", "f"}, {"g.txt", "g"}}, 2},
        PathCase{"RootNotMatching",
                 true,
                 "other",
                 {{"Top/", ""}, {"Top/in/", ""}, {"Top/in/f.txt", "f"}, {"g.txt", "g"}}}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

TEST_F(ExtractionTest, HandlerChosenNameIsUsedAndReported) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "a.txt", .data = "A"});
  const std::string elsewhere = FromOsPath((tmp_.Path() / "renamed" / "b.txt").string());
  // The handler writes an absolute path outside the destination into fName; the component makes
  // the missing renamed directory, writes the file there and reports the same name to OnEndUnZip.
  unzip_.OnStartUnZip = [&](TUnZip&, int32_t, std::string& fName, bool&) { fName = elsewhere; };
  std::string reported;
  unzip_.OnEndUnZip = [&](TUnZip&, int32_t, const std::string& fName) { reported = fName; };
  EXPECT_EQ(1, Extract(Build(spec)));
  EXPECT_EQ("A", ReadFile(tmp_.Path() / "renamed" / "b.txt"));
  EXPECT_EQ(elsewhere, reported);
}

// ---------------------------------------------------------------------------------------------
// Selection and announcement

TEST_F(ExtractionTest, PatternsSelectIgnoringCaseAndAreClearedAfterwards) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "docs/Read.TXT", .data = "1"});
  spec.entries.push_back({.name = "docs/other.bin", .data = "22"});
  spec.entries.push_back({.name = "top.txt", .data = "333"});
  unzip_.DoAll = false;
  // The patterns use backslashes and upper case yet match "docs/Read.TXT" and "top.txt". The
  // announcement counts the two selected files and their 1 + 3 = 4 bytes.
  unzip_.FilesList = {"DOCS\\*.TXT", "TOP.TXT"};
  int32_t announced = -1;
  int64_t bytes = -1;
  unzip_.OnStartUnZipInfo = [&](TUnZip&, int32_t numFiles, int64_t totalBytes, bool&) {
    announced = numFiles;
    bytes = totalBytes;
  };
  EXPECT_EQ(2, Extract(Build(spec)));
  EXPECT_EQ(2, announced);
  EXPECT_EQ(4, bytes);
  // After the run FilesList is empty, while the Selected flags stay as the patterns set them.
  EXPECT_TRUE(unzip_.FilesList.empty());
  EXPECT_EQ((std::map<std::string, std::string>{
                {"docs/", ""}, {"docs/Read.TXT", "1"}, {"top.txt", "333"}}),
            ListTree(Dest()));
  EXPECT_TRUE(unzip_.Entry(0).Selected);
  EXPECT_FALSE(unzip_.Entry(1).Selected);
}

TEST_F(ExtractionTest, StopNowExtractsNothingButCompletes) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "a.txt", .data = "A"});
  // Setting stopNow in the announcement ends the run before any entry, yet OnUnZipComplete still
  // reports 0.
  unzip_.OnStartUnZipInfo = [](TUnZip&, int32_t, int64_t, bool& stopNow) { stopNow = true; };
  EXPECT_EQ(0, Extract(Build(spec)));
  EXPECT_FALSE(fs::exists(Dest() / "a.txt"));
  EXPECT_EQ(std::vector<int32_t>{0}, completed_);
}

TEST_F(ExtractionTest, EmptyArchiveAnnouncesNothing) {
  int32_t announced = -1;
  unzip_.OnStartUnZipInfo = [&](TUnZip&, int32_t numFiles, int64_t, bool&) {
    announced = numFiles;
  };
  // An archive with no entries still raises the announcement, with 0 files, and the completion
  // event, also with 0.
  EXPECT_EQ(0, Extract(Build(ZipArchiveSpec{})));
  EXPECT_EQ(0, announced);
  EXPECT_EQ(std::vector<int32_t>{0}, completed_);
}

// ---------------------------------------------------------------------------------------------
// Overwrite policy

struct OverwriteCase {
  const char* name;
  TUZOverwriteMode mode;
  int existingAgeSeconds;  // existing file's time relative to the entry's
  int promptAnswer;        // the message box's answer (IDYES / IDNO); -1: a handler says yes
  bool replaced;
};

class OverwritePolicy : public ExtractionTest, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwritePolicy, DecidesWhetherTheExistingFileStays) {
  const OverwriteCase& c = GetParam();
  const uint32_t entryTime = DosDateTime(2020, 6, 15, 12, 0, 10);
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "f.txt", .data = "new", .dosDateTime = entryTime});
  const std::string archive = Build(spec);
  fs::create_directories(Dest());
  WriteFile(Dest() / "f.txt", "old");
  // DOS time keeps seconds in two-second units in its low bits, so adding age/2 to the packed
  // value moves the time by age seconds. The entry's 10 s is 5 units; -4 gives 3 units (6 s) and
  // +4 gives 7 units (14 s), all within the field.
  const uint32_t existingTime = entryTime + c.existingAgeSeconds / 2;  // seconds stay in range
  ASSERT_EQ(0, FileSetDate(SysDest("f.txt"), static_cast<int32_t>(existingTime)));
  unzip_.OverwriteMode = c.mode;
  // With promptAnswer -1 an OnPromptForOverwrite handler decides and no box is checked; otherwise
  // the scripted message box supplies the answer.
  if (c.promptAnswer == -1)
    unzip_.OnPromptForOverwrite = [](TUnZip&, bool& overWriteIt, int32_t, std::string&) {
      overWriteIt = true;
    };
  else
    ui_.answer = c.promptAnswer;
  EXPECT_EQ(c.replaced ? 1 : 0, Extract(archive));
  // A kept file drops the count to 0 and is reported as srNotReplaced with its full destination
  // path and index 0.
  EXPECT_EQ(c.replaced ? "new" : "old", ReadFile(Dest() / "f.txt"));
  if (!c.replaced) {
    EXPECT_EQ((std::vector<SkipRecord>{{TSkipReason::srNotReplaced, SysDest("f.txt"), 0}}), skips_);
  }
  if (c.mode == TUZOverwriteMode::Prompt && c.promptAnswer != -1) {
    EXPECT_EQ(std::vector<std::string>{"File Exists Alert: Replace existing file f.txt?"},
              ui_.boxes);
  }
}

// ifNewer replaces only when the entry is strictly newer than the file, and ifOlder only when it
// is strictly older; equal times keep the file in both modes.
INSTANTIATE_TEST_SUITE_P(
    Modes, OverwritePolicy,
    testing::Values(OverwriteCase{"Always", TUZOverwriteMode::Always, 0, IDNO, true},
                    OverwriteCase{"Never", TUZOverwriteMode::Never, 0, IDNO, false},
                    OverwriteCase{"PromptYes", TUZOverwriteMode::Prompt, 0, IDYES, true},
                    OverwriteCase{"PromptNo", TUZOverwriteMode::Prompt, 0, IDNO, false},
                    OverwriteCase{"PromptHandler", TUZOverwriteMode::Prompt, 0, -1, true},
                    OverwriteCase{"NewerThanOlderFile", TUZOverwriteMode::ifNewer, -4, IDNO, true},
                    OverwriteCase{"NewerSameTime", TUZOverwriteMode::ifNewer, 0, IDNO, false},
                    OverwriteCase{"NewerThanNewerFile", TUZOverwriteMode::ifNewer, 4, IDNO, false},
                    OverwriteCase{"OlderThanNewerFile", TUZOverwriteMode::ifOlder, 4, IDNO, true},
                    OverwriteCase{"OlderSameTime", TUZOverwriteMode::ifOlder, 0, IDNO, false},
                    OverwriteCase{"OlderThanOlderFile", TUZOverwriteMode::ifOlder, -4, IDNO,
                                  false}),
    [](const testing::TestParamInfo<OverwriteCase>& info) { return info.param.name; });

struct ReadOnlyCase {
  const char* name;
  bool replaceReadOnly;
  bool replaced;
};

class ReadOnlyTarget : public ExtractionTest, public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyTarget, IsReplacedOnlyWhenAllowed) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "f.txt", .data = "new"});
  const std::string archive = Build(spec);
  fs::create_directories(Dest());
  WriteFile(Dest() / "f.txt", "old");
  // The file becomes read-only for owner and group; without ReplaceReadOnly it is kept and
  // reported as srCannotCreate.
  fs::permissions(Dest() / "f.txt", fs::perms::owner_read | fs::perms::group_read);
  unzip_.ReplaceReadOnly = GetParam().replaceReadOnly;
  EXPECT_EQ(GetParam().replaced ? 1 : 0, Extract(archive));
  EXPECT_EQ(GetParam().replaced ? "new" : "old", ReadFile(Dest() / "f.txt"));
  if (!GetParam().replaced) {
    EXPECT_EQ((std::vector<SkipRecord>{{TSkipReason::srCannotCreate, SysDest("f.txt"), 0}}),
              skips_);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, ReadOnlyTarget,
                         testing::Values(ReadOnlyCase{"Allowed", true, true},
                                         ReadOnlyCase{"Refused", false, false}),
                         [](const testing::TestParamInfo<ReadOnlyCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// Damaged data and unknown methods

TEST_F(ExtractionTest, BadCrcDeletesTheFileAndGoesOn) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "bad.txt", .data = "damaged"});
  spec.entries.push_back({.name = "good.txt", .data = "fine"});
  std::string zip = BuildZip(spec);
  const RawEntry bad = ReadCentralDirectory(zip)[0];
  zip[bad.dataOffset] = 'D';  // the CRC in the headers stays that of "damaged"
  const std::string path = tmp_ / "crc.zip";
  WriteFile(path, zip);
  // The handler receives the CRC of the bytes actually written, here "Damaged", and the CRC the
  // headers carry. The damaged file is deleted and good.txt still comes out.
  uint32_t calc = 0, stored = 0;
  unzip_.OnBadCRC = [&](TUnZip&, uint32_t calcCRC, uint32_t storedCRC, int32_t) {
    calc = calcCRC;
    stored = storedCRC;
  };
  EXPECT_EQ(1, Extract(path));
  EXPECT_EQ((std::map<std::string, std::string>{{"good.txt", "fine"}}), ListTree(Dest()));
  EXPECT_EQ(TestCrc32("Damaged"), calc);
  EXPECT_EQ(TestCrc32("damaged"), stored);
}

TEST_F(ExtractionTest, DataLargerThanAnnouncedFailTheEntry) {
  ZipArchiveSpec spec;
  // Twelve bytes of data against an announced size of 5 fail the entry through OnBadCRC with index
  // 0, and the next entry is still extracted.
  spec.entries.push_back({.name = "big.txt", .data = "twelve bytes", .uncompressedSize = 5});
  spec.entries.push_back({.name = "next.txt", .data = "n"});
  EXPECT_EQ(1, Extract(Build(spec)));
  EXPECT_EQ((std::map<std::string, std::string>{{"next.txt", "n"}}), ListTree(Dest()));
  EXPECT_EQ(std::vector<int32_t>{0}, badCrcs_);
}

struct UnknownMethodCase {
  const char* name;
  uint16_t method;
  std::string data;  // empty data give CRC 0, which an empty file matches
  bool counted;
};

class UnknownMethod : public ExtractionTest,
                      public testing::WithParamInterface<UnknownMethodCase> {};

TEST_P(UnknownMethod, ShowsTheBoxAndCountsOnlyAnEmptyFile) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "m.bin", .data = GetParam().data, .method = GetParam().method});
  // Methods 7 and 99 both bring up the "Unknown Compression Method" box; only empty data count,
  // because an empty output matches the CRC 0 of empty data.
  EXPECT_EQ(GetParam().counted ? 1 : 0, Extract(Build(spec)));
  EXPECT_EQ(std::vector<std::string>{"Zip Error: Unknown Compression Method"}, ui_.boxes);
  EXPECT_EQ(GetParam().counted, fs::exists(Dest() / "m.bin"));
}

INSTANTIATE_TEST_SUITE_P(Methods, UnknownMethod,
                         testing::Values(UnknownMethodCase{"SevenEmpty", 7, "", true},
                                         UnknownMethodCase{"SevenData", 7, "xyz", false},
                                         UnknownMethodCase{"NinetyNine", 99, "abc", false}),
                         [](const testing::TestParamInfo<UnknownMethodCase>& info) {
                           return info.param.name;
                         });

// An archive whose first entry claims more compressed bytes than the file holds.
struct PrematureArchiveCase {
  const char* name;
  const char* fixture;
  bool endsOperation;
  // The entry whose compressed size is raised past the archive's end: the last one where the
  // operation goes on, since a size reaching over later entries makes them overlap.
  const char* damaged;
};

class PrematureArchive : public ExtractionTest,
                         public testing::WithParamInterface<PrematureArchiveCase> {};

TEST_P(PrematureArchive, EndsTheOperationOnlyForStoredData) {
  std::string zip = ReadFile(TestData(std::string("extract/") + GetParam().fixture));
  // Offset 20 of a central header is the compressed size; 40000 is larger than the archive, so the
  // entry's data run past the end of the file.
  for (const RawEntry& e : ReadCentralDirectory(zip))
    if (e.name == GetParam().damaged) PutLEAt(zip, e.centralOffset + 20, 40000, 4);
  const std::string path = tmp_ / "short.zip";
  WriteFile(path, zip);
  // Stored data end the operation with EFatalUnzipError; OnUnZipComplete still fires with 0 and
  // the archive is closed. Deflated data lose only the damaged entry, and the other six come out.
  if (GetParam().endsOperation) {
    try {
      Extract(path);
      FAIL() << "no failure";
    } catch (const EFatalUnzipError& e) {
      EXPECT_STREQ("Premature end of file reached", e.what());
    }
    EXPECT_EQ(std::vector<int32_t>{0}, completed_);
    EXPECT_FALSE(unzip_.ArchiveIsOpen());
  } else {
    EXPECT_EQ(6, Extract(path));
    std::map<std::string, std::string> expected = FixtureTree();
    expected.erase(GetParam().damaged);
    EXPECT_EQ(expected, ListTree(Dest()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, PrematureArchive,
    testing::Values(PrematureArchiveCase{"Stored", "infozip-stored.zip", true, "readme.txt"},
                    PrematureArchiveCase{"Deflated", "infozip-deflated.zip", false,
                                         "docs/deep/data.bin"}),
    [](const testing::TestParamInfo<PrematureArchiveCase>& info) { return info.param.name; });

// A disk that fills up under one output file (whose name, or the temporary name it is written
// under, holds part) after room bytes. The last block reaches the file
// only when the stream closes, so a small file shows the failure there, a large one while it is
// written, in its first window or a later one; either way the entry must not pass as extracted,
// and the failure ends the run at that entry.
class FullDisk : public TFileFaults {
 public:
  FullDisk(std::string part, int64_t room) : part_(std::move(part)), room_(room) {}
  // Handles are matched by a part of the file name, so a temporary name holding that part is
  // caught too; the handle is forgotten when it closes.
  void Opened(const std::string& fileName, THandle handle) override {
    if (fileName.find(part_) != std::string::npos) victim_ = handle;
  }
  void Closed(THandle handle) override {
    if (handle == victim_) victim_ = kInvalidHandle;
  }
  // Each write is cut to what is left of room and 0 is returned, so the write reports fewer bytes
  // than asked instead of an error; once room reaches 0, writes to that handle write nothing.
  int BeforeWrite(THandle handle, int32_t& count) override {
    if (handle != victim_) return 0;
    count = static_cast<int32_t>(std::min<int64_t>(count, room_));
    room_ -= count;
    return 0;
  }

 private:
  std::string part_;
  int64_t room_;
  THandle victim_ = kInvalidHandle;
};

struct DiskFullCase {
  const char* name;
  size_t size;
  int64_t room;
};

class DiskFull : public ExtractionTest, public testing::WithParamInterface<DiskFullCase> {};

TEST_P(DiskFull, EndsTheOperationWithCantWriteAtThatEntry) {
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = "first.txt", .data = "1"});
  spec.entries.push_back({.name = "victim.bin", .data = std::string(GetParam().size, 'v')});
  spec.entries.push_back({.name = "after.txt", .data = "3"});
  const std::string archive = Build(spec);
  std::vector<std::string> events;
  unzip_.OnStartUnZip = [&](TUnZip&, int32_t index, std::string&, bool&) {
    events.push_back("start " + std::to_string(index));
  };
  unzip_.OnEndUnZip = [&](TUnZip&, int32_t index, const std::string&) {
    events.push_back("end " + std::to_string(index));
  };
  // After the failure, OnUnZipComplete reports 1 (first.txt only), victim.bin gets a start but no
  // end, after.txt is never started, and the archive is closed.
  FullDisk faults("victim.bin", GetParam().room);
  SetFileFaults(&faults);
  try {
    Extract(archive);
    ADD_FAILURE() << "no failure";
  } catch (const ECantWriteUCF& e) {
    EXPECT_STREQ("Cant write uncompressed file", e.what());
  }
  SetFileFaults(nullptr);
  EXPECT_EQ(std::vector<int32_t>{1}, completed_);
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0", "start 1"}));
  EXPECT_FALSE(fs::exists(Dest() / "after.txt"));
  EXPECT_FALSE(unzip_.ArchiveIsOpen());
}

// 3000 bytes with room 100, 50000 with 100, 200000 with 70000 and 100000 with one byte too little
// put the shortfall at close, during writing, in a later window and in the last window.
INSTANTIATE_TEST_SUITE_P(Sizes, DiskFull,
                         testing::Values(DiskFullCase{"FailsOnClose", 3000, 100},
                                         DiskFullCase{"FailsWhileWriting", 50000, 100},
                                         DiskFullCase{"FailsInALaterWindow", 200000, 70000},
                                         DiskFullCase{"FailsInTheLastWindow", 100000, 99999}),
                         [](const testing::TestParamInfo<DiskFullCase>& info) {
                           return info.param.name;
                         });

// Entries of several windows: the events come on the caller's thread and in their order, and by
// an entry's OnEndUnZip its file is whole and dated.
TEST_F(ExtractionTest, EventsKeepTheirOrderAndThreadAndEachFileIsWholeAtItsEnd) {
  // Three 100000-byte stored entries, each with its own byte pattern and each dated kFixtureTime.
  ZipArchiveSpec spec;
  std::vector<std::string> contents;
  for (int i = 0; i < 3; ++i) {
    std::string data(100000, '\0');
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>((k * (i + 3)) % 251);
    contents.push_back(data);
    spec.entries.push_back(
        {.name = "f" + std::to_string(i), .data = data, .dosDateTime = kFixtureTime});
  }
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> events;
  // An event from another thread gets " elsewhere" appended, so the final equality fails if any
  // handler runs off the caller's thread.
  auto record = [&](std::string event) {
    if (std::this_thread::get_id() != caller) event += " elsewhere";
    events.push_back(std::move(event));
  };
  unzip_.OnStartUnZip = [&](TUnZip&, int32_t index, std::string&, bool&) {
    record("start " + std::to_string(index));
  };
  unzip_.OnFilePercentDone = [&](TUnZip&, int32_t percent) {
    record("file " + std::to_string(percent));
  };
  // At OnEndUnZip the file must already hold all its bytes and carry the entry's time; otherwise "
  // cut" or " undated" is appended to the event.
  unzip_.OnEndUnZip = [&](TUnZip&, int32_t index, const std::string& name) {
    const bool whole = ReadFile(ToOsPath(name)) == contents[static_cast<size_t>(index)];
    const bool dated = FileAge(name) == static_cast<int32_t>(kFixtureTime);
    record("end " + std::to_string(index) + (whole ? "" : " cut") + (dated ? "" : " undated"));
  };
  EXPECT_EQ(3, Extract(Build(spec)));
  std::vector<std::string> expected;
  // Each of the three entries is expected to give the same progress steps between its start and
  // its end.
  for (int i = 0; i < 3; ++i) {
    expected.push_back("start " + std::to_string(i));
    for (const char* percent : {"33", "66", "98", "100"})
      expected.push_back(std::string("file ") + percent);
    expected.push_back("end " + std::to_string(i));
  }
  EXPECT_EQ(events, expected);
}

// ---------------------------------------------------------------------------------------------
// The archive read through a window

struct WindowOrderCase {
  const char* name;
  TZipSortMode order;
};

class ManySmallEntries : public ExtractionTest,
                         public testing::WithParamInterface<WindowOrderCase> {};

// Thousands of neighbouring small entries, stored and deflated, tiny and less so, with large
// ones among them whose data run over the window's end: every file comes out whole, read in
// archive order or jumping about in another.
TEST_P(ManySmallEntries, ComeOutWhole) {
  ZipArchiveSpec spec;
  std::map<std::string, std::string> expected;
  // Every 97th entry becomes over 200000 repeated letters and every 13th gets 300 numbers
  // appended; every third is stored and the rest are deflated with size and CRC given. i = 0 takes
  // all three rules: 200000 'a' plus 300 copies of "0 ", stored.
  for (int i = 0; i < 3000; ++i) {
    std::string content = "entry " + std::to_string(i * 7919 % 3001) + "\n";
    if (i % 97 == 0) content = std::string(200000 + i, static_cast<char>('a' + i % 26));
    if (i % 13 == 0)
      for (int k = 0; k < 300; ++k) content += std::to_string(k * i % 1009) + " ";
    const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
    expected[name] = content;
    if (i % 3 == 0)
      spec.entries.push_back({.name = name, .data = content});
    else
      spec.entries.push_back({.name = name,
                              .data = RawDeflate(content),
                              .method = 8,
                              .uncompressedSize = static_cast<uint32_t>(content.size()),
                              .crc = TestCrc32(content)});
  }
  unzip_.SortMode = GetParam().order;
  EXPECT_EQ(3000, Extract(Build(spec)));
  EXPECT_EQ(std::vector<SkipRecord>{}, skips_);
  std::map<std::string, std::string> tree = ListTree(Dest());
  // The seven directories d0/ to d6/ exist only because of RecreateDirs, so they are removed
  // before comparing with the files.
  for (int d = 0; d < 7; ++d) tree.erase("d" + std::to_string(d) + "/");
  EXPECT_TRUE(tree == expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, ManySmallEntries,
                         testing::Values(WindowOrderCase{"ArchiveOrder", TZipSortMode::ByNone},
                                         WindowOrderCase{"ByName", TZipSortMode::ByName},
                                         WindowOrderCase{"BySize",
                                                         TZipSortMode::ByUnCompressedSize}),
                         [](const testing::TestParamInfo<WindowOrderCase>& info) {
                           return info.param.name;
                         });

// An entry whose local header the directory places far beyond the archive's end comes last in
// archive order, and ends the run there as a premature end: the entries before it come out,
// nothing of it is written.
TEST_F(ExtractionTest, AnOffsetBeyondTheArchiveEndsTheRunAtItsEntry) {
  ZipArchiveSpec spec;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    spec.entries.push_back({.name = name, .data = std::string(100, name[0])});
  std::string archive = BuildZip(spec);
  // Finds the second central header, b.txt's, by its signature. Offset 42 in it is the
  // local-header offset field, and the four bytes written there point beyond the archive.
  const size_t second = archive.find("PK\x01\x02", archive.find("PK\x01\x02") + 4);
  ASSERT_NE(std::string::npos, second);
  for (int k = 0; k < 4; ++k) archive[second + 42 + k] = "\xF0\xFF\xFF\x7F"[k];
  const std::string path = tmp_ / "far.zip";
  WriteFile(path, archive);
  std::vector<std::string> started;
  unzip_.OnStartUnZip = [&](TUnZip&, int32_t, std::string& name, bool&) {
    started.push_back(ExtractFileName(name));
  };
  EXPECT_THROW(Extract(path), EFatalUnzipError);
  // b.txt is started last, after c.txt, and the run then ends with EFatalUnzipError; a.txt and
  // c.txt are whole and nothing of b.txt exists.
  EXPECT_EQ((std::vector<std::string>{"a.txt", "c.txt", "b.txt"}), started);
  EXPECT_EQ((std::map<std::string, std::string>{{"a.txt", std::string(100, 'a')},
                                                {"c.txt", std::string(100, 'c')}}),
            ListTree(Dest()));
}

// ---------------------------------------------------------------------------------------------
// Attributes

struct AttributeCase {
  const char* name;
  uint8_t host;
  uint32_t externalAttributes;
  bool retain;
  fs::perms expected;  // owner/group/other bits; setuid and the like must never appear
};

class Attributes : public ExtractionTest, public testing::WithParamInterface<AttributeCase> {};

TEST_P(Attributes, FollowTheEntryWithoutSpecialBits) {
  const AttributeCase& c = GetParam();
  ZipArchiveSpec spec;
  spec.entries.push_back(
      {.name = "f", .data = "target", .host = c.host, .externalAttributes = c.externalAttributes});
  unzip_.RetainAttributes = c.retain;
  // The mask is fixed at 022 during extraction so the expected permission bits do not depend on
  // the environment, and it is restored right after.
  const mode_t oldMask = umask(022);
  EXPECT_EQ(1, Extract(Build(spec)));
  umask(oldMask);
  EXPECT_FALSE(fs::is_symlink(Dest() / "f"));
  EXPECT_EQ("target", ReadFile(Dest() / "f"));
  EXPECT_EQ(c.expected, fs::status(Dest() / "f").permissions());
}

// A Unix-made link entry becomes a link holding its data as the target, made after every file;
// an entry under it, or under a link already in the destination, is refused, never written
// through; a target longer than any file system keeps is refused.
TEST_F(ExtractionTest, SymbolicLinksAreMadeLastAndNeverWrittenThrough) {
  // Dest()/old is a link to a directory beside the destination, and elsewhere must still be empty
  // after extraction.
  const fs::path elsewhere = Dest().parent_path() / "elsewhere";
  fs::create_directories(Dest());
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, Dest() / "old");
  ZipArchiveSpec spec;
  // 0120777 in the high 16 bits of the external attributes is a Unix link mode. The count of 2 is
  // l and f.txt; both evil.txt entries are skipped as srThroughLink and the 4097-byte target as
  // srCannotCreate.
  spec.entries = {
      {.name = "l", .data = "../outside", .externalAttributes = 0120777u << 16},
      {.name = "l/evil.txt", .data = "no"},
      {.name = "old/evil.txt", .data = "no"},
      {.name = "long", .data = std::string(4097, 'x'), .externalAttributes = 0120777u << 16},
      {.name = "f.txt", .data = "yes"}};
  std::vector<std::pair<TSkipReason, std::string>> skips;
  unzip_.OnSkippingFile = [&](TUnZip&, TSkipReason reason, const std::string& fName, int32_t,
                              bool&) { skips.emplace_back(reason, ExtractFileName(fName)); };
  unzip_.OverwriteMode = TUZOverwriteMode::Always;
  EXPECT_EQ(2, Extract(Build(spec)));
  ASSERT_TRUE(fs::is_symlink(Dest() / "l"));
  EXPECT_EQ("../outside", fs::read_symlink(Dest() / "l").string());
  EXPECT_EQ("yes", ReadFile(Dest() / "f.txt"));
  EXPECT_FALSE(fs::exists(Dest() / "long"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  const std::vector<std::pair<TSkipReason, std::string>> expected = {
      {TSkipReason::srThroughLink, "evil.txt"},
      {TSkipReason::srThroughLink, "evil.txt"},
      {TSkipReason::srCannotCreate, "long"}};
  EXPECT_EQ(expected, skips);
}

constexpr fs::perms kDefault =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kReadOnly =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// UnixSetuidDropped gives mode 04755 and expects 0755. DosReadOnly sets read-only 0x01 beside
// archive 0x20 and expects no write bit. NotRetained ignores the entry's 0400 and gets the
// default.
INSTANTIATE_TEST_SUITE_P(
    Entries, Attributes,
    testing::Values(
        AttributeCase{"UnixMode", 3, 0100750u << 16, true,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
        AttributeCase{"UnixSetuidDropped", 3, 0104755u << 16, true,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec},
        // Only Unix-made entries become links (see SymbolicLinks).
        AttributeCase{"WindowsMadeLinkModeStaysAFile", 0, (0120777u << 16) | 0x20, true, kDefault},
        AttributeCase{"DosReadOnly", 0, 0x21, true, kReadOnly},
        AttributeCase{"DosArchiveOnly", 0, 0x20, true, kDefault},
        AttributeCase{"NotRetained", 3, 0100400u << 16, false, kDefault}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return info.param.name; });

}  // namespace
