/*
 * Tests how TUnZip loads an archive's catalogue: a sound central directory is read in archive
 * order, empty archives load with no entries, archives with no usable end record are answered
 * according to IncompleteZipMode or its handler, damaged directories are rebuilt by scanning local
 * headers and then completed from the central headers, and spanned sets are recognised. Most tests
 * go through Load, which runs LoadCatalogue, OpenArchive and ReleaseArchive in that order and
 * turns any thrown Exception into its message, so an expected "" means all three steps passed.
 * Archives start from the ThreeEntries layout, which BuildZip turns into bytes and ArchiveFiles
 * writes to disk. Many cases first change its offsets, entry count, prefix or disk numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user_interface.h"
#include "tests/unzip/catalogue_test_support.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

using testing_support::ArchiveFiles;
using testing_support::BuildZip;
using testing_support::EntryPaths;
using testing_support::ThreeEntries;
using testing_support::ZipArchiveSpec;
using testing_support::ZipEntrySpec;
using Paths = std::vector<std::string>;

namespace {

// Expected EntryPaths for ThreeEntries in central-directory order; every damaged or rebuilt case
// that recovers fully must come back to exactly this list.
const Paths kThreePaths = {"docs\\", "docs\\read me.txt", "b.bin"};

class CatalogueLoad : public testing::Test {
 protected:
  // Loads name and reports the failure's message, "" when it loaded.
  std::string Load(const std::string& name) {
    unzip.SetZipName(name);
    try {
      unzip.LoadCatalogue();
      // OpenArchive reloads the catalogue when the file's date no longer matches the one recorded
      // at load (see ReloadsWhenTheFileDateChanges); ReleaseArchive then closes the file again, so
      // a test that passes finds ArchiveIsOpen false.
      unzip.OpenArchive();
      unzip.ReleaseArchive();
    } catch (const Exception& error) {
      return error.Message();
    }
    return "";
  }

  // Write returns the archive's name, which Load hands to SetZipName.
  ArchiveFiles files;
  TUnZip unzip;
};

TEST_F(CatalogueLoad, CentralDirectoryInArchiveOrder) {
  EXPECT_EQ(Load(files.Write("three.zip", ThreeEntries())), "");
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
  EXPECT_FALSE(unzip.RebuiltFromLocalHeaders());
  EXPECT_EQ(unzip.SpanMode(), TSpanMode::smNone);
  EXPECT_EQ(unzip.Entry(1).ExternalAttributes, 0x81A40020u);
  EXPECT_EQ(unzip.Entry(1).ExtraFieldLength, 9);
  // Worked offset: two 30-byte fixed local headers, the names of 5 and 16 bytes, and the second
  // entry's 10 stored bytes give 60 + 21 + 10 = 91.
  EXPECT_EQ(unzip.Entry(2).RelativeOffset, 2 * 30 + 5 + 16 + 10);
  EXPECT_FALSE(unzip.ArchiveIsOpen());
  // The date recorded here is what OpenArchive later compares against the file's date to decide
  // whether to reload.
  EXPECT_NE(unzip.CatalogueFileDate(), 0);
}

struct EmptyCase {
  const char* what;
  std::string bytes;
};

class EmptyArchive : public CatalogueLoad, public testing::WithParamInterface<EmptyCase> {};

// Both a zero-byte file and a lone end record count as a valid empty archive. ZipName stays set
// here, whereas the failed loads at the end of the file clear it.
TEST_P(EmptyArchive, LoadsAsAnEmptyCatalogue) {
  EXPECT_EQ(Load(files.Write("empty.zip", GetParam().bytes)), "");
  EXPECT_EQ(unzip.EntryCount(), 0);
  EXPECT_EQ(unzip.SpanMode(), TSpanMode::smNone);
  EXPECT_EQ(unzip.CurrentDisk(), 0);
  EXPECT_EQ(unzip.ZipName().empty(), false);
}

INSTANTIATE_TEST_SUITE_P(CatalogueLoad, EmptyArchive,
                         testing::Values(EmptyCase{"zero_bytes", ""},
                                         EmptyCase{"end_record_only", BuildZip({})}),
                         [](const auto& info) { return std::string(info.param.what); });

// An archive without end record: the answer depends on IncompleteZipMode.
struct MissingEndCase {
  const char* what;
  TIncompleteZipMode mode;
  std::string bytes;
  std::string message;
  Paths paths;
};

// Only local headers and their data, so neither a central directory nor an end record can be
// found.
std::string CutOffDirectory() {
  ZipArchiveSpec layout = ThreeEntries();
  layout.writeCentral = false;
  layout.writeEnd = false;
  return BuildZip(layout);
}

const std::string kText = "This is a plain text file, no archive at all.\n";

class MissingEndRecord : public CatalogueLoad,
                         public testing::WithParamInterface<MissingEndCase> {};

TEST_P(MissingEndRecord, AnswersAsTheModeSays) {
  const MissingEndCase& c = GetParam();
  // The mode must be set before loading, because it is consulted when the end record turns out to
  // be missing.
  unzip.IncompleteZipMode = c.mode;
  EXPECT_EQ(Load(files.Write("archive.zip", c.bytes)), c.message);
  EXPECT_EQ(EntryPaths(unzip), c.paths);
}

// Plain text fails in every mode: izAssumeMulti reports an incomplete archive, and the other modes
// say it is not a zip. A cut-off directory under izAssumeBad is rebuilt from its local headers. In
// negative_offset, 0x80000000 would be negative as a signed 32-bit offset, yet izAssumeBad still
// finds entry "a".
INSTANTIATE_TEST_SUITE_P(
    CatalogueLoad, MissingEndRecord,
    testing::Values(
        MissingEndCase{
            "text_multi", TIncompleteZipMode::izAssumeMulti, kText, "Incomplete Zip File", {}},
        MissingEndCase{
            "text_notzip", TIncompleteZipMode::izAssumeNotAZip, kText, "Not a valid zip file!", {}},
        MissingEndCase{
            "text_bad", TIncompleteZipMode::izAssumeBad, kText, "Not a valid zip file!", {}},
        MissingEndCase{"cut_multi",
                       TIncompleteZipMode::izAssumeMulti,
                       CutOffDirectory(),
                       "Incomplete Zip File",
                       {}},
        MissingEndCase{"cut_bad", TIncompleteZipMode::izAssumeBad, CutOffDirectory(), "",
                       kThreePaths},
        // Disk numbers that cannot be right make the end record count as missing.
        MissingEndCase{"disk_1000",
                       TIncompleteZipMode::izAssumeMulti,
                       BuildZip({.entries = {{.name = "a"}}, .thisDisk = 1000}),
                       "Incomplete Zip File",
                       {}},
        MissingEndCase{"start_after_this_disk",
                       TIncompleteZipMode::izAssumeMulti,
                       BuildZip({.entries = {{.name = "a"}}, .startDisk = 1}),
                       "Incomplete Zip File",
                       {}},
        MissingEndCase{"negative_offset",
                       TIncompleteZipMode::izAssumeBad,
                       BuildZip({.entries = {{.name = "a"}}, .centralOffset = 0x80000000u}),
                       "",
                       {"a"}}),
    [](const auto& info) { return std::string(info.param.what); });

// A rebuilt entry has only what a local header carries, so VersionMadeBy, external attributes and
// comment length, which exist only in central headers, stay zero.
TEST_F(CatalogueLoad, RebuiltEntriesHaveOnlyLocalFields) {
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  ASSERT_EQ(Load(files.Write("cut.zip", CutOffDirectory())), "");
  EXPECT_TRUE(unzip.RebuiltFromLocalHeaders());
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) {
    EXPECT_EQ(unzip.Entry(i).VersionMadeBy, 0);
    EXPECT_EQ(unzip.Entry(i).ExternalAttributes, 0u);
    EXPECT_EQ(unzip.Entry(i).FileCommentLength, 0);
  }
}

// With the default mode, loading a text file does not throw and leaves the catalogue empty. The
// failure surfaces at ExtractFiles as EIncompleteZip, which also empties FilesList and leaves the
// archive closed.
TEST_F(CatalogueLoad, IncompleteArchiveStaysUnloadedUntilExtraction) {
  unzip.SetZipName(files.Write("text.zip", kText));
  unzip.FilesList = {"*"};
  EXPECT_NO_THROW(unzip.LoadCatalogue());
  EXPECT_EQ(unzip.EntryCount(), 0);
  EXPECT_FALSE(unzip.ZipName().empty());
  EXPECT_THROW(unzip.ExtractFiles(), EIncompleteZip);
  EXPECT_TRUE(unzip.FilesList.empty());
  EXPECT_FALSE(unzip.ArchiveIsOpen());
}

// The handler runs once; the mode it writes back is stored in IncompleteZipMode and used to retry
// the load, so the cut archive is rebuilt.
TEST_F(CatalogueLoad, IncompleteHandlerCanChangeTheAnswer) {
  int calls = 0;
  unzip.OnInCompleteZip = [&](TUnZip&, TIncompleteZipMode& mode) {
    ++calls;
    mode = TIncompleteZipMode::izAssumeBad;
  };
  EXPECT_EQ(Load(files.Write("cut.zip", CutOffDirectory())), "");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(unzip.IncompleteZipMode, TIncompleteZipMode::izAssumeBad);
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
}

// A handler that leaves the mode unchanged is not asked again: the load ends once, without
// throwing, with an empty catalogue.
TEST_F(CatalogueLoad, IncompleteHandlerThatChangesNothingDoesNotLoopForever) {
  int calls = 0;
  unzip.OnInCompleteZip = [&](TUnZip&, TIncompleteZipMode&) { ++calls; };
  unzip.SetZipName(files.Write("text.zip", kText));
  EXPECT_NO_THROW(unzip.LoadCatalogue());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(unzip.EntryCount(), 0);
}

// Renaming the archive inside the handler makes the load continue with good.zip, and that name is
// kept.
TEST_F(CatalogueLoad, IncompleteHandlerCanNameAnotherArchive) {
  const std::string good = files.Write("good.zip", ThreeEntries());
  unzip.OnInCompleteZip = [&](TUnZip& sender, TIncompleteZipMode&) { sender.SetZipName(good); };
  EXPECT_EQ(Load(files.Write("part.zip", kText)), "");
  EXPECT_EQ(unzip.ZipName(), good);
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
}

// A damaged central directory of a single-file archive is rebuilt from the local headers,
// then completed from the central headers behind them, whatever IncompleteZipMode says.
struct DamageCase {
  const char* what;
  ZipArchiveSpec layout;
};

// ThreeEntries with the end record's central-directory offset replaced, so the directory cannot be
// found where the end record says.
ZipArchiveSpec WithBadOffset(uint32_t offset) {
  ZipArchiveSpec layout = ThreeEntries();
  layout.centralOffset = offset;
  return layout;
}

// ThreeEntries whose end record claims count entries; with 5, two central headers appear to be
// missing.
ZipArchiveSpec WithCount(uint16_t count) {
  ZipArchiveSpec layout = ThreeEntries();
  layout.totalEntries = count;
  return layout;
}

class DamagedDirectory : public CatalogueLoad,
                         public testing::WithParamInterface<std::tuple<DamageCase, int>> {};

TEST_P(DamagedDirectory, IsRebuiltAndCompleted) {
  const auto& [c, mode] = GetParam();
  // Modes 0, 1 and 2 are cast straight into TIncompleteZipMode. Every mode must rebuild, because
  // here the end record exists and only the directory it points to is wrong.
  unzip.IncompleteZipMode = static_cast<TIncompleteZipMode>(mode);
  ASSERT_EQ(Load(files.Write("damaged.zip", c.layout)), "");
  EXPECT_TRUE(unzip.RebuiltFromLocalHeaders());
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
  // Completed from the central headers: attributes and the comment length are there.
  EXPECT_EQ(unzip.Entry(1).ExternalAttributes, 0x81A40020u);
  // The high byte of version made by, where the ZIP format keeps the host system, can only have
  // come from a central header.
  EXPECT_EQ(unzip.Entry(1).VersionMadeBy >> 8, 3);
  EXPECT_EQ(unzip.EntryComment(1), "about it");
  EXPECT_EQ(unzip.Entry(1).CompressedSize, 10);
  EXPECT_EQ(unzip.Entry(2).UncompressedSize, 300);
}

// As a zipper writing to a pipe makes it: sizes and CRC only in the descriptor after the data.
ZipArchiveSpec Streamed(uint32_t offset) {
  ZipArchiveSpec layout = WithBadOffset(offset);
  for (ZipEntrySpec& entry : layout.entries) {
    entry.flags |= 0x0008;
    entry.writeDataDescriptor = true;
    entry.sizesOnlyInDescriptor = true;
  }
  return layout;
}

// 5 kinds of damage times 3 modes give 15 cases, named for example offset_past_end_mode2.
INSTANTIATE_TEST_SUITE_P(
    CatalogueLoad, DamagedDirectory,
    testing::Combine(testing::Values(DamageCase{"offset_into_data", WithBadOffset(40)},
                                     DamageCase{"streamed_offset_into_data", Streamed(40)},
                                     DamageCase{"offset_at_local_header", WithBadOffset(0)},
                                     DamageCase{"offset_past_end", WithBadOffset(1000000)},
                                     DamageCase{"more_entries_than_headers", WithCount(5)}),
                     testing::Values(0, 1, 2)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).what) + "_mode" +
             std::to_string(std::get<1>(info.param));
    });

TEST_F(CatalogueLoad, StreamedArchiveWithoutDirectoryFindsEveryLocalHeader) {
  ZipArchiveSpec layout = Streamed(0);
  layout.writeCentral = layout.writeEnd = false;
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  ASSERT_EQ(Load(files.Write("streamed.zip", layout)), "");
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
}

TEST_F(CatalogueLoad, TwoHeadersForOneLocalHeaderLeadToTheScan) {
  ZipArchiveSpec layout = ThreeEntries();
  std::string zip = BuildZip(layout);
  // Point the third central header at the second entry's local header.
  const size_t third = zip.rfind(std::string("PK\x01\x02", 4));
  const size_t second = zip.find(std::string("PK\x03\x04", 4), 1);
  // A central header keeps its local header's offset in bytes 42 to 45, little-endian. Starting
  // find at 1 skips the first local header at offset 0 and lands on the second.
  for (int k = 0; k < 4; ++k) zip[third + 42 + k] = static_cast<char>((second >> (8 * k)) & 0xFF);
  EXPECT_EQ(Load(files.Write("dup.zip", zip)), "");
  EXPECT_TRUE(unzip.RebuiltFromLocalHeaders());
  ASSERT_EQ(unzip.EntryCount(), 3);
  EXPECT_EQ(unzip.Entry(1).RelativeOffset, static_cast<int32_t>(second));
  // The entries come from the local headers; a central header still completes the entry whose
  // offset it names, even the one that lied.
  EXPECT_EQ(EntryPaths(unzip), (Paths{"docs\\", "b.bin", "b.bin"}));
}

// Reading 12 extra bytes that are not there runs into the comment. The loader's second pass
// ignores that length, so the directory is still used rather than rebuilt, and only entry 0 loses
// its extra field.
TEST_F(CatalogueLoad, PhantomExtraFieldIsDroppedOnTheSecondAttempt) {
  ZipArchiveSpec layout = ThreeEntries();
  // The first header declares 12 extra bytes that are not there; its comment follows the name.
  layout.entries[0].declaredCentralExtra = 12;
  layout.entries[0].comment = "c";
  ASSERT_EQ(Load(files.Write("phantom.zip", layout)), "");
  EXPECT_FALSE(unzip.RebuiltFromLocalHeaders());
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
  EXPECT_EQ(unzip.Entry(0).ExtraFieldLength, 0);
  EXPECT_EQ(unzip.Entry(1).ExtraFieldLength, 9);
}

// For a directory entry, EntryName is empty and the path, with its trailing backslash, is in
// Directory().
TEST_F(CatalogueLoad, DirectoryEntryIsPartOfTheCatalogue) {
  ASSERT_EQ(Load(files.Write("three.zip", ThreeEntries())), "");
  EXPECT_TRUE(unzip.Entry(0).IsDirectory());
  EXPECT_EQ(unzip.EntryName(0), "");
  EXPECT_EQ(unzip.Entry(0).Directory(), "docs\\");
}

// The local-header scan: where it starts and what it passes over.
struct ScanCase {
  const char* what;
  const char* name;
  // prefix is the bytes placed before the first local header; firstOffset is the expected
  // RelativeOffset of the first rebuilt entry, which equals the prefix length whenever the scan
  // succeeds.
  std::string prefix;
  std::string message;
  int32_t firstOffset;
};

// A local-header signature not followed by a usable header. In false_signature_passed_over the
// real header therefore starts at 2 + 6 + 2 = 10.
const std::string kFalseSignature = std::string("PK\x03\x04\x00\x0A", 6);  // version 10.0

class LocalHeaderScan : public CatalogueLoad, public testing::WithParamInterface<ScanCase> {};

TEST_P(LocalHeaderScan, StartsWhereTheNameSays) {
  const ScanCase& c = GetParam();
  ZipArchiveSpec layout = ThreeEntries();
  layout.prefix = c.prefix;
  layout.writeCentral = layout.writeEnd = false;
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  ASSERT_EQ(Load(files.Write(c.name, layout)), c.message);
  if (!c.message.empty()) return;
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
  EXPECT_EQ(unzip.Entry(0).RelativeOffset, c.firstOffset);
}

// Names ending in .exe, in either case, start the scan at 14000: headers at 100 are missed and the
// load fails, while headers at 14000 are found. "PKPK\x03" makes the scan restart inside a failed
// match, so the real signature is found at 5.
INSTANTIATE_TEST_SUITE_P(
    CatalogueLoad, LocalHeaderScan,
    testing::Values(
        ScanCase{"zip_from_0", "a.zip", std::string(100, 's'), "", 100},
        // A self-extractor's code comes first: the scan starts at 14000.
        ScanCase{"exe_misses_early_headers", "a.EXE", std::string(100, 's'),
                 "Not a valid zip file!", 0},
        ScanCase{"exe_lower_case", "a.exe", std::string(100, 's'), "Not a valid zip file!", 0},
        ScanCase{"exe_finds_late_headers", "a.exe", std::string(14000, 's'), "", 14000},
        ScanCase{"false_signature_passed_over", "a.zip", "xx" + kFalseSignature + "yy", "", 10},
        ScanCase{"broken_signature_retried", "a.zip", "PKPK\x03", "", 5}),
    [](const auto& info) { return std::string(info.param.what); });

// Counts how often the loader lets the window system run.
class MessageCounter : public TUserInterface {
 public:
  void ProcessMessages() override { ++count; }
  int count = 0;
};

TEST_F(CatalogueLoad, ScanProcessesMessagesEvery10240Bytes) {
  MessageCounter counter;
  SetUserInterface(&counter);
  ZipArchiveSpec layout = ThreeEntries();
  layout.prefix = std::string(30000, 's');
  layout.writeCentral = layout.writeEnd = false;
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  const std::string name = files.Write("big.zip", layout);
  // The scan passes 30000 prefix bytes: at one call per 10240 bytes that is two calls, at 10240
  // and 20480, before the headers.
  EXPECT_EQ(Load(name), "");
  EXPECT_EQ(counter.count, 2);
  counter.count = 0;
  TUnZip quiet;
  // The same scan with DoProcessMessages off must never call the interface.
  quiet.DoProcessMessages = false;
  quiet.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  quiet.SetZipName(name);
  quiet.LoadCatalogue();
  EXPECT_EQ(quiet.EntryCount(), 3);
  EXPECT_EQ(counter.count, 0);
  // The counter lives on this test's stack, so the interface is unset before it goes away.
  SetUserInterface(nullptr);
}

TEST_F(CatalogueLoad, ConfigurationFileStandsInForAMissingEndRecord) {
  ZipArchiveSpec layout = ThreeEntries();
  const std::string whole = BuildZip(layout);
  const std::string locals =
      BuildZip({.entries = layout.entries, .writeCentral = false, .writeEnd = false});
  // The .zfc holds the directory from offset 0 and an end record describing the archive.
  files.Write("cfg.zfc", whole.substr(locals.size()));
  EXPECT_EQ(Load(files.Write("cfg.zip", locals)), "");
  EXPECT_FALSE(unzip.RebuiltFromLocalHeaders());
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
  EXPECT_EQ(unzip.Entry(1).ExternalAttributes, 0x81A40020u);
}

// OpenArchive compares the file's date with the one recorded at load; a different date reloads the
// catalogue.
TEST_F(CatalogueLoad, ReloadsWhenTheFileDateChanges) {
  const std::string name = files.Write("changing.zip", ThreeEntries());
  ASSERT_EQ(Load(name), "");
  ASSERT_EQ(unzip.EntryCount(), 3);
  // Another date: the catalogue is read again.
  files.Write("changing.zip", BuildZip({.entries = {{.name = "only.txt", .data = "1"}}}));
  const int32_t date = testing_support::DosDateTime(2010, 1, 1, 0, 0, 0);
  // Setting the date to 2010 makes it differ from the date recorded at the first load, so the next
  // open reloads.
  ASSERT_EQ(FileSetDate(name, date), 0);
  unzip.OpenArchive();
  EXPECT_EQ(EntryPaths(unzip), Paths{"only.txt"});
  unzip.ReleaseArchive();
  // The same date: the catalogue in memory is taken as current.
  files.Write("changing.zip", ThreeEntries());
  // Writing ThreeEntries again and then resetting the same 2010 date hides the change: the dates
  // match, so the stale only.txt catalogue is kept.
  ASSERT_EQ(FileSetDate(name, date), 0);
  unzip.OpenArchive();
  EXPECT_EQ(EntryPaths(unzip), Paths{"only.txt"});
  unzip.ReleaseArchive();
}

// Assigning SortMode only records it for the next load; ApplySortMode re-sorts at once. ByName
// orders by full path, ByUnCompressedSize puts b.bin's 300 bytes first and the directory last, and
// ByNone restores archive order.
TEST_F(CatalogueLoad, SortModeTakesEffectAtTheNextLoad) {
  unzip.SortMode = TZipSortMode::ByName;
  ASSERT_EQ(Load(files.Write("three.zip", ThreeEntries())), "");
  EXPECT_EQ(EntryPaths(unzip), (Paths{"b.bin", "docs\\", "docs\\read me.txt"}));
  unzip.SortMode = TZipSortMode::ByUnCompressedSize;
  EXPECT_EQ(EntryPaths(unzip), (Paths{"b.bin", "docs\\", "docs\\read me.txt"}));
  unzip.ApplySortMode(TZipSortMode::ByUnCompressedSize);
  EXPECT_EQ(EntryPaths(unzip), (Paths{"b.bin", "docs\\read me.txt", "docs\\"}));
  unzip.ApplySortMode(TZipSortMode::ByNone);
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
  unzip.ApplySortMode(TZipSortMode::ByName);
  EXPECT_EQ(unzip.EntryName(2), "read me.txt");
}

}  // namespace

namespace {

// The last disk of a set whose directory lies on that disk: readable without other disks.
ZipArchiveSpec LastDiskOfASet() {
  ZipArchiveSpec layout = ThreeEntries();
  layout.thisDisk = 1;
  layout.startDisk = 1;
  layout.comment = "set remark";
  return layout;
}

TEST_F(CatalogueLoad, LastDiskOfASetOnAFixedDriveIsSpannedOverFiles) {
  ASSERT_EQ(Load(files.Write("set.zip", LastDiskOfASet())), "");
  EXPECT_EQ(unzip.SpanMode(), TSpanMode::smFiles);
  EXPECT_EQ(unzip.CurrentDisk(), 1);
  EXPECT_EQ(EntryPaths(unzip), kThreePaths);
  // On a spanned archive the comments are read with the directory.
  EXPECT_EQ(unzip.Entry(1).CommentText, std::optional<std::string>("about it"));
  EXPECT_EQ(unzip.EndRecord().CommentText, std::optional<std::string>("set remark"));
}

// Spanned archives are never rebuilt from local headers: with 5 entries claimed but 3 present, the
// load fails and clears ZipName.
TEST_F(CatalogueLoad, SpannedArchiveWithMissingHeadersIsNotRebuilt) {
  ZipArchiveSpec layout = LastDiskOfASet();
  layout.totalEntries = 5;
  EXPECT_EQ(Load(files.Write("set.zip", layout)), "Not a valid zip file!");
  EXPECT_EQ(unzip.ZipName(), "");
}

TEST_F(CatalogueLoad, DirectoryOnAnotherDiskNeedsThatDisk) {
  ZipArchiveSpec layout = ThreeEntries();
  layout.thisDisk = 2;
  // No file holds disk 1 here: the load fails and forgets the archive.
  EXPECT_NE(Load(files.Write("set.zip", layout)), "");
  // A failed load leaves neither entries nor a name, unlike the empty archives above, which keep
  // their name.
  EXPECT_EQ(unzip.EntryCount(), 0);
  EXPECT_EQ(unzip.ZipName(), "");
}

}  // namespace
