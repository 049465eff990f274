/*
 * Checks the TUnZip component's behaviour outside extraction: the values it starts with, the
 * setters that normalise directories or open a chooser for a name ending in "?", and the catalogue
 * it reads from an archive. Choosers sends the component's dialogs through SetUserInterface to a
 * FixedChooser, which SetUp installs and TearDown removes. LoadedComponent writes a three-entry
 * archive with ArchiveFiles and loads its catalogue before each test. The other tests cover index
 * errors, comments read on demand, KeepZipOpen across ResetCatalogue, what Assign copies, and the
 * part names the default OnGetNextDisk handler builds.
 */
#include "unzip/unzip_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_errors.h"
#include "platform/user_interface.h"
#include "tests/unzip/catalogue_test_support.h"
#include "unzip/unzip_errors.h"

using testing_support::ArchiveFiles;
using testing_support::EntryPaths;
using testing_support::ThreeEntries;
using testing_support::ZipArchiveSpec;

namespace {

TEST(UnZipComponent, DefaultsAfterConstruction) {
  TUnZip unzip;
  EXPECT_EQ(unzip.ThisVersion(), 223);
  EXPECT_EQ(unzip.ZipName(), "");
  EXPECT_EQ(unzip.DestDir(), "");
  EXPECT_EQ(unzip.RootDir(), "");
  EXPECT_EQ(unzip.SortMode, TZipSortMode::ByNone);
  EXPECT_FALSE(unzip.RecreateDirs);
  EXPECT_EQ(unzip.OverwriteMode, TUZOverwriteMode::Prompt);
  EXPECT_TRUE(unzip.FilesList.empty());
  EXPECT_FALSE(unzip.DoAll);
  EXPECT_EQ(unzip.IncompleteZipMode, TIncompleteZipMode::izAssumeMulti);
  EXPECT_FALSE(unzip.KeepZipOpen);
  EXPECT_TRUE(unzip.DoProcessMessages);
  EXPECT_TRUE(unzip.RetainAttributes);
  EXPECT_FALSE(unzip.ReplaceReadOnly);
  EXPECT_FALSE(unzip.FlushFilesOnClose);
  EXPECT_TRUE(unzip.OEMConvert);
  EXPECT_TRUE(unzip.CheckVolumeLabels());
  EXPECT_EQ(unzip.SpanMode(), TSpanMode::smNone);
  EXPECT_EQ(unzip.Password, "");
  EXPECT_EQ(unzip.EntryCount(), 0);
  EXPECT_EQ(unzip.CurrentDisk(), 0);
  // A default-constructed component comes with an OnGetNextDisk handler, and constructing with
  // true leaves it empty, as the next line shows for a temporary.
  EXPECT_TRUE(static_cast<bool>(unzip.OnGetNextDisk));
  EXPECT_FALSE(static_cast<bool>(TUnZip(true).OnGetNextDisk));
  EXPECT_FALSE(static_cast<bool>(unzip.OnStartUnZip));
}

// Neither the setter nor Loaded changes the reported version, so the value stays fixed whatever is
// stored or streamed in.
TEST(UnZipComponent, ThisVersionIsAlways223) {
  TUnZip unzip;
  unzip.SetThisVersion(100);
  EXPECT_EQ(unzip.ThisVersion(), 223);
  unzip.Loaded();
  EXPECT_EQ(unzip.ThisVersion(), 223);
}

// A new entry record takes OEMConvert and the OEM code page from the component when it is created;
// its method starts at 8 and its CRC32 at 0xFFFFFFFF, the usual CRC-32 starting register.
TEST(UnZipComponent, NewEntryRecordsFollowOemSettings) {
  TUnZip unzip;
  unzip.OEMConvert = false;
  unzip.OEMCodePage = 936;
  auto record = unzip.NewEntryRecord();
  EXPECT_FALSE(record->OEMConvert);
  EXPECT_EQ(record->OemCodePage, 936);
  EXPECT_EQ(record->CompressionMethod, 8);
  EXPECT_EQ(record->CRC32, 0xFFFFFFFFu);
}

struct DirCase {
  const char* given;
  const char* destDir;
  const char* rootDir;
};

class DirectorySetters : public testing::TestWithParam<DirCase> {};

TEST_P(DirectorySetters, KeepTheirBackslashRules) {
  TUnZip unzip;
  unzip.SetDestDir(GetParam().given);
  unzip.SetRootDir(GetParam().given);
  EXPECT_EQ(unzip.DestDir(), GetParam().destDir);
  EXPECT_EQ(unzip.RootDir(), GetParam().rootDir);
}

// The two setters treat a trailing backslash differently: DestDir drops it ("out\\dir\\" becomes
// "out\\dir") and RootDir adds one if it is missing. A lone backslash leaves DestDir empty but
// RootDir "\\", and an empty input stays empty in both.
INSTANTIATE_TEST_SUITE_P(UnZipComponent, DirectorySetters,
                         testing::Values(DirCase{"", "", ""},
                                         DirCase{"out\\dir\\", "out\\dir", "out\\dir\\"},
                                         DirCase{"out\\dir", "out\\dir", "out\\dir\\"},
                                         DirCase{"\\", "", "\\"}));

// A chooser that answers with fixed choices and remembers what it was asked.
class FixedChooser : public TUserInterface {
 public:
  // Returning false when no answer is set makes the component see a cancelled dialog; the request
  // is kept so tests can check its title and filter.
  bool ChooseOpenFile(const TOpenFileRequest& request, std::string& fileName) override {
    asked = request;
    fileName = file;
    return !file.empty();
  }
  bool ChooseDirectory(const std::string&, std::string& directory) override {
    directory = dir;
    return !dir.empty();
  }
  std::string file;
  std::string dir;
  TOpenFileRequest asked;
};

class Choosers : public testing::Test {
 protected:
  // The chooser is a fixture member, so the global pointer is cleared in TearDown before the
  // fixture is destroyed.
  void SetUp() override { SetUserInterface(&chooser); }
  void TearDown() override { SetUserInterface(nullptr); }
  FixedChooser chooser;
  TUnZip unzip;
};

TEST_F(Choosers, QuestionMarkNameAsksForAFile) {
  chooser.file = "picked.zip";
  // A name whose last component is "?" opens the file dialog, and the chosen name replaces the
  // whole string, directory part included.
  unzip.SetZipName("somewhere\\?");
  EXPECT_EQ(unzip.ZipName(), "picked.zip");
  EXPECT_EQ(chooser.asked.Title, "Open a Zip File");
  EXPECT_EQ(chooser.asked.Filter,
            "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|"
            "All Files (*.*)|*.*");
}

// A cancelled dialog throws EUserCanceled and leaves the earlier ZipName and DestDir unchanged;
// once the chooser answers, the chosen directory goes through the same trailing-backslash rule as
// a typed one.
TEST_F(Choosers, CancelledChoicesRaiseAndChangeNothing) {
  unzip.SetZipName("kept.zip");
  unzip.SetDestDir("kept");
  try {
    unzip.SetZipName("?");
    FAIL() << "no exception";
  } catch (const EUserCanceled& error) {
    EXPECT_STREQ(error.what(), "User canceled setting zip file name.");
  }
  try {
    unzip.SetDestDir("?");
    FAIL() << "no exception";
  } catch (const EUserCanceled& error) {
    EXPECT_STREQ(error.what(), "User canceled Set Desination Directory");
  }
  EXPECT_EQ(unzip.ZipName(), "kept.zip");
  EXPECT_EQ(unzip.DestDir(), "kept");
  chooser.dir = "chosen\\";
  unzip.SetDestDir("?");
  EXPECT_EQ(unzip.DestDir(), "chosen");
}

class LoadedComponent : public testing::Test {
 protected:
  void SetUp() override {
    ZipArchiveSpec layout = ThreeEntries();
    layout.comment = "the archive's own remark";
    name = files.Write("three.zip", layout);
    unzip.SetZipName(name);
    unzip.LoadCatalogue();
    ASSERT_EQ(unzip.EntryCount(), 3);
  }
  ArchiveFiles files;
  std::string name;
  TUnZip unzip;
};

// Names are compared without regard to case: an upper-cased name keeps the loaded catalogue and
// the stored spelling, while a different name clears the entries and the end record's count.
TEST_F(LoadedComponent, NameInOtherLetterCaseKeepsTheCatalogue) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unzip.SetZipName(upper);
  EXPECT_EQ(unzip.EntryCount(), 3);
  EXPECT_EQ(unzip.ZipName(), name);
  unzip.SetZipName(name + ".other");
  EXPECT_EQ(unzip.EntryCount(), 0);
  EXPECT_EQ(unzip.EndRecord().TotalEntries, 0);
}

// Setting a missing file's name succeeds; the failure comes from LoadCatalogue, which throws
// EFOpenError and clears both the name and the entries.
TEST_F(LoadedComponent, MissingFileFailsAtLoadAndResets) {
  unzip.SetZipName(name + ".missing");
  EXPECT_EQ(unzip.ZipName(), name + ".missing");
  EXPECT_THROW(unzip.LoadCatalogue(), EFOpenError);
  EXPECT_EQ(unzip.ZipName(), "");
  EXPECT_EQ(unzip.EntryCount(), 0);
}

// With three entries the valid range is 0 to 2, so both -1 and 3 throw EListError with the index
// in the message; an empty component rejects index 0 in the same way.
TEST_F(LoadedComponent, IndexOutOfRange) {
  for (int32_t index : {-1, 3}) {
    try {
      unzip.EntryName(index);
      FAIL() << index;
    } catch (const EListError& error) {
      EXPECT_EQ(error.Message(), "Index " + std::to_string(index) + " is out of range");
    }
    EXPECT_THROW(unzip.EntryComment(index), EListError);
  }
  TUnZip empty;
  try {
    empty.EntryName(0);
    FAIL();
  } catch (const EListError& error) {
    EXPECT_STREQ(error.what(), "Index 0 is out of range");
  }
}

// Entry comments are not read with the catalogue: CommentText stays empty until EntryComment
// fetches and keeps it. Setting the archive comment to its current text leaves CommentModified
// false, changing an entry comment sets it, and an empty archive comment makes CommentLength 0.
// None of this leaves the archive open.
TEST_F(LoadedComponent, CommentsAreReadOnDemandAndHeld) {
  EXPECT_FALSE(unzip.Entry(1).CommentText.has_value());
  EXPECT_EQ(unzip.EntryComment(1), "about it");
  EXPECT_EQ(unzip.Entry(1).CommentText, std::optional<std::string>("about it"));
  EXPECT_EQ(unzip.EntryComment(0), "");
  EXPECT_EQ(unzip.ArchiveComment(), "the archive's own remark");
  EXPECT_FALSE(unzip.EndRecord().CommentModified);
  EXPECT_FALSE(unzip.ArchiveIsOpen());
  unzip.SetArchiveComment("the archive's own remark");
  EXPECT_FALSE(unzip.EndRecord().CommentModified);
  unzip.SetEntryComment(2, "new");
  EXPECT_TRUE(unzip.EndRecord().CommentModified);
  EXPECT_EQ(unzip.EntryComment(2), "new");
  unzip.SetArchiveComment("");
  EXPECT_EQ(unzip.ArchiveComment(), "");
  EXPECT_EQ(unzip.EndRecord().CommentLength, 0);
}

// With KeepZipOpen set, ReleaseArchive leaves the archive open; ResetCatalogue closes it and
// clears the name, entries and catalogue date but keeps the KeepZipOpen setting itself.
TEST_F(LoadedComponent, KeepZipOpenAndReset) {
  unzip.KeepZipOpen = true;
  unzip.OpenArchive();
  unzip.ReleaseArchive();
  EXPECT_TRUE(unzip.ArchiveIsOpen());
  unzip.ResetCatalogue();
  EXPECT_FALSE(unzip.ArchiveIsOpen());
  EXPECT_TRUE(unzip.KeepZipOpen);
  EXPECT_EQ(unzip.ZipName(), "");
  EXPECT_EQ(unzip.EntryCount(), 0);
  EXPECT_EQ(unzip.CatalogueFileDate(), 0);
}

// Assign copies the zip name but not the catalogue, so the copy has to load it again. Password,
// FlushFilesOnClose, OEMConvert and OnDecrypt keep the copy's defaults, while OnStartUnZip is
// copied and still calls the original lambda.
TEST_F(LoadedComponent, AssignCopiesSettingsAndHandlersOnly) {
  int started = 0;
  unzip.SetDestDir("out");
  unzip.SetRootDir("top");
  unzip.SortMode = TZipSortMode::ByDate;
  unzip.RecreateDirs = true;
  unzip.OverwriteMode = TUZOverwriteMode::Never;
  unzip.FilesList = {"*.txt"};
  unzip.DoAll = true;
  unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  unzip.Password = "secret";
  unzip.FlushFilesOnClose = true;
  unzip.OEMConvert = false;
  unzip.OnStartUnZip = [&](TUnZip&, int32_t, std::string&, bool&) { ++started; };
  unzip.OnDecrypt = [](TUnZip&, uint8_t*, int32_t, const std::string&) {};
  TUnZip copy;
  copy.Assign(unzip);
  EXPECT_EQ(copy.ZipName(), name);
  EXPECT_EQ(copy.EntryCount(), 0);
  EXPECT_EQ(copy.DestDir(), "out");
  EXPECT_EQ(copy.RootDir(), "top\\");
  EXPECT_EQ(copy.SortMode, TZipSortMode::ByDate);
  EXPECT_TRUE(copy.RecreateDirs);
  EXPECT_EQ(copy.OverwriteMode, TUZOverwriteMode::Never);
  EXPECT_EQ(copy.FilesList, std::vector<std::string>{"*.txt"});
  EXPECT_TRUE(copy.DoAll);
  EXPECT_EQ(copy.IncompleteZipMode, TIncompleteZipMode::izAssumeBad);
  EXPECT_EQ(copy.Password, "");
  EXPECT_FALSE(copy.FlushFilesOnClose);
  EXPECT_TRUE(copy.OEMConvert);
  EXPECT_FALSE(static_cast<bool>(copy.OnDecrypt));
  ASSERT_TRUE(static_cast<bool>(copy.OnStartUnZip));
  std::string fName;
  bool skip = false;
  copy.OnStartUnZip(copy, 0, fName, skip);
  EXPECT_EQ(started, 1);
  copy.LoadCatalogue();
  EXPECT_EQ(EntryPaths(copy), EntryPaths(unzip));
}

struct NextDiskCase {
  const char* current;
  int32_t disk;
  const char* expected;
};

class NumberedParts : public testing::TestWithParam<NextDiskCase> {};

TEST_P(NumberedParts, NameTheDiskInTheExtension) {
  TUnZip unzip;
  std::string name = GetParam().current;
  unzip.OnGetNextDisk(unzip, GetParam().disk, name);
  EXPECT_EQ(name, GetParam().expected);
}

// The default handler replaces the extension with the disk number padded to three digits (12 gives
// "012"), uses more digits when needed (1000 gives "1000"), and adds an extension when the name
// has none.
INSTANTIATE_TEST_SUITE_P(UnZipComponent, NumberedParts,
                         testing::Values(NextDiskCase{"d\\arch.zip", 1, "d\\arch.001"},
                                         NextDiskCase{"d\\arch.zip", 12, "d\\arch.012"},
                                         NextDiskCase{"d\\arch.001", 2, "d\\arch.002"},
                                         NextDiskCase{"d\\arch.zip", 1000, "d\\arch.1000"},
                                         NextDiskCase{"d\\arch", 1, "d\\arch.001"}));

// In removable-disk span mode, with no user interface set by this test, the default handler
// answers with an empty name instead of a part name.
TEST(UnZipComponent, RemovableDiskPromptRefusedHeadless) {
  TUnZip unzip;
  unzip.SetSpanMode(TSpanMode::smRemovable);
  std::string name = "a.zip";
  unzip.OnGetNextDisk(unzip, 3, name);
  EXPECT_EQ(name, "");
}

}  // namespace
