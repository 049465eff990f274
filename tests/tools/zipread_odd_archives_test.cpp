// Archives that are odd but readable: every verb must say the same about each, in the same
// words and with the same exit code, and still hand out what can be read.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/zip_builder.h"

using testing_support::BuildZip;
using testing_support::PutLE;
using testing_support::Quote;
using testing_support::RunResult;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::ToolPath;
using testing_support::WriteFile;
using testing_support::ZipArchiveSpec;
using testing_support::ZipEntrySpec;

namespace {

ZipEntrySpec File(const std::string& name, const std::string& data) {
  ZipEntrySpec entry;
  entry.name = name;
  entry.data = data;
  // The Unix mode 0100644 (regular file, rw-r--r--) goes in the high 16 bits of the external
  // attributes.
  entry.externalAttributes = 0100644u << 16;
  return entry;
}

ZipEntrySpec Folder(const std::string& name) {
  ZipEntrySpec entry;
  entry.name = name;
  // The Unix directory mode 040755 goes in the high half, and 0x10, the MS-DOS directory
  // attribute, goes in the low byte. Either reading of the attributes then sees a folder.
  entry.externalAttributes = (040755u << 16) | 0x10;
  return entry;
}

uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // This reads a little-endian value from the highest byte down. For example, the bytes 10 00 00
  // 00 give 16.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string CommentCutShort() {
  ZipArchiveSpec spec;
  spec.entries = {File("a.txt", "hello\n")};
  spec.comment = "short";
  // The end record declares a 40-byte comment, but only the 5 bytes of "short" follow it, so the
  // file ends 35 bytes early.
  spec.commentLength = 40;
  return BuildZip(spec);
}

std::string CountTooLarge() {
  ZipArchiveSpec spec;
  spec.entries = {File("a.txt", "hello\n")};
  // The end record counts three entries, but only one is written.
  spec.totalEntries = 3;
  return BuildZip(spec);
}

// A ZIP64 end record claiming 2^64-1 entries where the directory holds one.
std::string Zip64CountOfAllOnes() {
  ZipArchiveSpec spec;
  spec.entries = {File("a.txt", "hello\n")};
  // Without the end record, the built bytes stop after the central directory, so the ZIP64 records
  // can be appended directly.
  spec.writeEnd = false;
  std::string zip = BuildZip(spec);
  ZipArchiveSpec whole = spec;
  whole.writeEnd = true;
  const std::string complete = BuildZip(whole);
  // With an empty comment, the 22-byte end record ends the file. Its directory offset, at byte 16,
  // lies 6 bytes from the end, and its size, at byte 12, lies 10 bytes from the end.
  const uint32_t centralOffset = Get32(complete, complete.size() - 6);
  const uint32_t centralSize = Get32(complete, complete.size() - 10);
  // The ZIP64 end record starts where the bytes end now, and the locator must point at this
  // offset.
  const uint64_t zip64End = zip.size();
  // This is the ZIP64 end record. 44 counts its bytes after the size field. The version fields
  // follow, then both disk numbers 0, then both entry counts all ones, then the real directory
  // size and offset.
  PutLE(zip, 0x06064B50, 4);
  PutLE(zip, 44, 8);
  PutLE(zip, 45, 2);
  PutLE(zip, 45, 2);
  PutLE(zip, 0, 4);
  PutLE(zip, 0, 4);
  PutLE(zip, UINT64_MAX, 8);
  PutLE(zip, UINT64_MAX, 8);
  PutLE(zip, centralSize, 8);
  PutLE(zip, centralOffset, 8);
  // This is the ZIP64 locator: disk 0, the offset of the record above, and one disk in total.
  PutLE(zip, 0x07064B50, 4);
  PutLE(zip, 0, 4);
  PutLE(zip, zip64End, 8);
  PutLE(zip, 1, 4);
  // A classic end record whose 0xFFFF counts and 0xFFFFFFFF size and offset tell a ZIP64 reader to
  // use the record above.
  PutLE(zip, 0x06054B50, 4);
  PutLE(zip, 0, 4);
  PutLE(zip, 0xFFFF, 2);
  PutLE(zip, 0xFFFF, 2);
  PutLE(zip, 0xFFFFFFFF, 4);
  PutLE(zip, 0xFFFFFFFF, 4);
  PutLE(zip, 0, 2);
  return zip;
}

// 201 central records, each pointing at the one local header there is.
std::string ManyRecordsOneLocalHeader() {
  ZipArchiveSpec spec;
  spec.entries = {File("x.txt", "same\n")};
  const std::string one = BuildZip(spec);
  const uint32_t centralOffset = Get32(one, one.size() - 6);
  const uint32_t centralSize = Get32(one, one.size() - 10);
  // This keeps the local header and data and drops the directory and end record.
  std::string zip = one.substr(0, centralOffset);
  // The copies are identical, so all 201 records name x.txt and point at the same local header.
  for (int i = 0; i < 201; ++i) zip += one.substr(centralOffset, centralSize);
  // A fresh end record counts all 201 records, gives a size of 201 times one record, and keeps the
  // original offset.
  PutLE(zip, 0x06054B50, 4);
  PutLE(zip, 0, 4);
  PutLE(zip, 201, 2);
  PutLE(zip, 201, 2);
  PutLE(zip, 201 * centralSize, 4);
  PutLE(zip, centralOffset, 4);
  PutLE(zip, 0, 2);
  return zip;
}

std::string FileBesideFolder() {
  ZipArchiveSpec spec;
  // The same path, a/b, is both a folder entry and a file entry.
  spec.entries = {Folder("a/b/"), File("a/b", "file\n")};
  return BuildZip(spec);
}

std::string FileUnderAFile() {
  ZipArchiveSpec spec;
  // a/b/c needs a/b to be a folder, while the first entry stores a/b as a file.
  spec.entries = {File("a/b", "file\n"), File("a/b/c", "under\n")};
  return BuildZip(spec);
}

// "make" builds the archive bytes, and "exitCode" is what every verb must return. Each string in
// "words" must appear somewhere in every verb's stderr.
struct OddArchive {
  const char* name;
  std::function<std::string()> make;
  int exitCode;
  std::vector<std::string> words;  // each on stderr of every verb
};

// Every case exits 1. Each archive is damaged but still readable, so the result is a warning, not
// a refusal. The count cases also report that the directory does not match. The ZIP64 count prints
// in full as the 64-bit all-ones value.
const OddArchive kOddArchives[] = {
    {"comment_cut_short", CommentCutShort, 1,
     {"zipread: warning: the archive comment is cut short: the file ends before the comment does"}},
    {"count_too_large", CountTooLarge, 1,
     {"zipread: warning: the central directory does not match the archive",
      "zipread: warning: the end record counts 3 entries, the archive holds 1"}},
    {"zip64_count_of_all_ones", Zip64CountOfAllOnes, 1,
     {"zipread: warning: the end record counts 18446744073709551615 entries, the archive "
      "holds 1"}},
    {"many_records_one_local_header", ManyRecordsOneLocalHeader, 1,
     {"zipread: warning: the central directory does not match the archive",
      "zipread: warning: the end record counts 201 entries, the archive holds 1"}},
    {"file_beside_folder", FileBesideFolder, 1,
     {"zipread: warning: \"a/b\" is a file in one entry and a folder in another"}},
    {"file_under_a_file", FileUnderAFile, 1,
     {"zipread: warning: \"a/b\" is a file in one entry and a folder in another"}},
};

class ZipreadOddArchives : public testing::TestWithParam<OddArchive> {
 protected:
  RunResult Zipread(const std::string& arguments) {
    return RunShell(Quote(ToolPath("zipread")) + " " + arguments);
  }
  TempDir dir;
};

TEST_P(ZipreadOddArchives, EveryVerbGivesTheSameWordsAndExitCode) {
  const OddArchive& odd = GetParam();
  const std::string archive = dir / (std::string(odd.name) + ".zip");
  WriteFile(archive, odd.make());
  const std::filesystem::path out = dir.Path() / "out";
  std::filesystem::create_directories(out);
  // The output folder exists before extract runs, and every verb reads the same archive file.
  const std::vector<std::string> verbs = {"list", "list -l", "test",
                                          "extract -o never -d " + Quote(out)};
  for (const std::string& verb : verbs) {
    const RunResult run = Zipread(verb + " " + Quote(archive));
    EXPECT_EQ(run.exitCode, odd.exitCode) << verb << "\n" << run.err;
    for (const std::string& words : odd.words)
      EXPECT_NE(run.err.find(words), std::string::npos) << verb << "\n" << run.err;
    // No verb may fail with a stream read error, whatever it warns.
    EXPECT_EQ(run.err.find("Stream read error"), std::string::npos) << verb;
    // Only plain list is checked for output. Test and extract print nothing that is compared here.
    if (verb == "list") {
      EXPECT_FALSE(run.out.empty()) << "what can be read is still listed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipreadOddArchives, testing::ValuesIn(kOddArchives),
                         [](const testing::TestParamInfo<OddArchive>& info) {
                           return std::string(info.param.name);
                         });

TEST(ZipreadOddArchivesDetail, TheCutCommentIsShownAsFarAsItGoes) {
  TempDir dir;
  const std::string archive = dir / "cut.zip";
  WriteFile(archive, CommentCutShort());
  const RunResult run = RunShell(Quote(ToolPath("zipread")) + " list -l " + Quote(archive));
  EXPECT_NE(run.out.find("a.txt"), std::string::npos);
  // The 5 comment bytes that do exist are printed on a line of their own.
  EXPECT_NE(run.out.find("\nshort\n"), std::string::npos) << run.out;
}

TEST(ZipreadOddArchivesDetail, TheFileInTheWayOfAFolderIsNamedWhenExtracting) {
  TempDir dir;
  const std::string archive = dir / "clash.zip";
  WriteFile(archive, FileBesideFolder());
  const RunResult run =
      RunShell(Quote(ToolPath("zipread")) + " extract -d " + Quote(dir / "out") + " " +
               Quote(archive));
  // The folder entry comes first and creates a/b, so the later file entry cannot be written. The
  // run exits 1 and the folder is left in place.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("a/b: a folder of that name is in the way of the file"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "out" / "a" / "b"));
}

// A directory that cannot be read, in an archive whose local headers give nothing either, is
// an error: an empty success would tell the user there was nothing to restore.
TEST(ZipreadOddArchivesDetail, NothingFoundAnywhereIsAnError) {
  TempDir dir;
  ZipArchiveSpec spec;
  spec.entries = {File("a.txt", "hello\n")};
  // A count of 2 against one record makes the directory disagree with the archive, as in
  // count_too_large. The reader then has to fall back to the local headers.
  spec.totalEntries = 2;
  std::string zip = BuildZip(spec);
  zip[0] = 'X';  // the only local header's signature
  const std::string archive = dir / "nothing.zip";
  WriteFile(archive, zip);
  // Extract is included as well, so no verb may report success for an archive where nothing was
  // found.
  const std::vector<std::string> verbs = {"list", "test", "extract -d " + Quote(dir / "out")};
  for (const std::string& verb : verbs) {
    const RunResult run = RunShell(Quote(ToolPath("zipread")) + " " + verb + " " + Quote(archive));
    EXPECT_EQ(run.exitCode, 2) << verb << "\n" << run.out << run.err;
  }
}

}  // namespace
