// Extraction into a folder someone else may share: everything lands below the destination
// through open folders, never through a symbolic link planted on the way or swapped in during
// the run; files stay private while written and replace an existing file only by one rename the
// overwrite mode allows, so a failed entry leaves the old file and no temporary; the destination
// itself never changes; a name longer than the system allows is refused before anything of it
// is made.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"
#include "platform/file_faults.h"
#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/folder_handle.h"
#include "platform/platform_errors.h"
#include "tests/fault_disk.h"
#include "tests/test_support.h"
#include "tests/zip_builder.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kUnixFile = 0100000;

struct TSkip {
  TSkipReason reason;
  std::string leaf;
  bool operator==(const TSkip&) const = default;
};

// Relative path -> content ("/" ends a folder, "@" a link) of everything below root, links not
// followed.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string rel = item.path().lexically_relative(root).generic_string();
    if (item.is_symlink())
      tree[rel + "@"] = "";
    else if (item.is_directory())
      tree[rel + "/"] = "";
    else
      tree[rel] = ReadFile(item.path());
  }
  return tree;
}

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

class DestinationFolder : public testing::Test {
 public:
  void SetUp() override {
    unzip_.DoAll = true;
    unzip_.RecreateDirs = true;
    unzip_.OverwriteMode = TUZOverwriteMode::Always;
    unzip_.OnSkippingFile = [this](TUnZip& sender, TSkipReason reason, const std::string& fName,
                                   int32_t, bool&) {
      skips_.push_back({reason, ExtractFileName(fName)});
      causes_.push_back(sender.SkipCause());
    };
    fs::create_directories(Dest());
    fs::create_directories(Outside());
    WriteFile(Outside() / "victim", "victim");
  }

  int32_t Extract(const ZipArchiveSpec& spec) {
    const fs::path archive = tmp_.Path() / "a.zip";
    WriteFile(archive, BuildZip(spec));
    unzip_.SetZipName(FromOsPath(archive.string()));
    if (!unzip_.DestDir().size()) unzip_.SetDestDir(FromOsPath(Dest().string()));
    return unzip_.ExtractFiles();
  }
  fs::path Dest() const { return tmp_.Path() / "out"; }
  fs::path Outside() const { return tmp_.Path() / "outside"; }
  // The temporaries of files on their way left anywhere below the destination.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(Dest()))
      if (item.path().filename().string().find(".part-") != std::string::npos)
        found.push_back(item.path().filename().string());
    return found;
  }

  TempDir tmp_;
  TUnZip unzip_;
  std::vector<TSkip> skips_;
  std::vector<std::string> causes_;
};

// ---------------------------------------------------------------------------------------------
// Links planted before the run, or swapped in while it runs

struct PlantCase {
  const char* name;
  // Prepares the destination (given the outside folder) before the run.
  std::function<void(const fs::path& dest, const fs::path& outside)> plant;
  std::vector<ZipEntrySpec> entries;
  std::vector<TSkip> skips;
  std::map<std::string, std::string> tree;  // the destination afterwards
};

class PlantedLinks : public DestinationFolder, public testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedLinks, NothingIsWrittenThroughThem) {
  const PlantCase& c = GetParam();
  c.plant(Dest(), Outside());
  const auto outsideMode = fs::status(Outside()).permissions();
  Extract({.entries = c.entries});
  EXPECT_EQ(c.skips, skips_);
  EXPECT_EQ(c.tree, Tree(Dest()));
  EXPECT_EQ((std::map<std::string, std::string>{{"victim", "victim"}}), Tree(Outside()));
  EXPECT_EQ(outsideMode, fs::status(Outside()).permissions());
}

void LinkTo(const fs::path& target, const fs::path& at) {
  fs::create_directories(at.parent_path());
  fs::create_symlink(target, at);
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlantedLinks,
    testing::Values(
        // The link itself is replaced by the file, in one rename; what it named stays.
        PlantCase{"AtTheEntrysName",
                  [](const fs::path& d, const fs::path& o) { LinkTo(o / "victim", d / "f.txt"); },
                  {{.name = "f.txt", .data = "new"}},
                  {},
                  {{"f.txt", "new"}}},
        PlantCase{"AtAFolderOnTheWay",
                  [](const fs::path& d, const fs::path& o) { LinkTo(o, d / "sub"); },
                  {{.name = "sub/x.txt", .data = "no"}, {.name = "y.txt", .data = "yes"}},
                  {{TSkipReason::srThroughLink, "x.txt"}},
                  {{"sub@", ""}, {"y.txt", "yes"}}},
        PlantCase{"AtADeeperFolder",
                  [](const fs::path& d, const fs::path& o) { LinkTo(o, d / "a" / "b"); },
                  {{.name = "a/b/c/x.txt", .data = "no"}},
                  {{TSkipReason::srThroughLink, "x.txt"}},
                  {{"a/", ""}, {"a/b@", ""}}},
        PlantCase{"AtAFolderEntry",
                  [](const fs::path& d, const fs::path& o) { LinkTo(o, d / "sub"); },
                  {{.name = "sub/", .externalAttributes = (kUnixFolder | 0777) << 16}},
                  {{TSkipReason::srThroughLink, "sub"}},
                  {{"sub@", ""}}},
        // A link entry is made last; an entry under its name is refused, not made a folder.
        PlantCase{"OfTheArchiveItself",
                  [](const fs::path&, const fs::path&) {},
                  {{.name = "l", .data = "../outside", .externalAttributes = 0120777u << 16},
                   {.name = "l/x.txt", .data = "no"}},
                  {{TSkipReason::srThroughLink, "x.txt"}},
                  {{"l@", ""}}}),
    [](const testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

// The folder an entry is written in is held open: a folder moved away during the run and a link
// put at its name cannot lead the next entries outside.
TEST_F(DestinationFolder, AFolderSwappedForALinkDuringTheRunLeadsNothingOutside) {
  unzip_.OnStartUnZip = [this](TUnZip&, int32_t index, std::string&, bool&) {
    if (index != 1) return;
    fs::rename(Dest() / "a", Dest() / "moved");
    fs::create_symlink(Outside(), Dest() / "a");
  };
  EXPECT_EQ(3, Extract({.entries = {{.name = "a/1.txt", .data = "1"},
                                    {.name = "a/2.txt", .data = "2"},
                                    {.name = "a/b/3.txt", .data = "3"}}}));
  EXPECT_EQ((std::map<std::string, std::string>{{"victim", "victim"}}), Tree(Outside()));
  EXPECT_EQ("2", ReadFile(Dest() / "moved" / "2.txt"));
  EXPECT_EQ("3", ReadFile(Dest() / "moved" / "b" / "3.txt"));
}

// A destination given open stays the folder that was opened, whatever its path names later.
TEST_F(DestinationFolder, AnOpenDestinationIsUsedWhateverItsPathBecomes) {
  const TFolderHandle folder = TFolderHandle::Open(FromOsPath(Dest().string()));
  ASSERT_TRUE(folder.IsOpen());
  unzip_.SetDestFolder(folder);
  EXPECT_EQ(FromOsPath(Dest().string()), unzip_.DestDir());
  fs::rename(Dest(), tmp_.Path() / "renamed");
  fs::create_symlink(Outside(), Dest());
  EXPECT_EQ(1, Extract({.entries = {{.name = "d/f.txt", .data = "f"}}}));
  EXPECT_EQ("f", ReadFile(tmp_.Path() / "renamed" / "d" / "f.txt"));
  EXPECT_EQ((std::map<std::string, std::string>{{"victim", "victim"}}), Tree(Outside()));
}

// ---------------------------------------------------------------------------------------------
// Private while written

struct PrivacyCase {
  const char* name;
  TUnZip::TDestFolderKind kind;
};

class PrivateWhileWritten : public DestinationFolder,
                            public testing::WithParamInterface<PrivacyCase> {};

// Looked at between the windows of a large entry: every file and folder below the destination is
// its owner's alone until the end, where it gets the archive's bits.
TEST_P(PrivateWhileWritten, UntilTheEndUnderTheUsualMask) {
  const TFolderHandle folder = TFolderHandle::Open(FromOsPath(Dest().string()));
  unzip_.SetDestFolder(folder, GetParam().kind);
  int looks = 0;
  std::vector<std::string> exposed;
  unzip_.OnFilePercentDone = [&](TUnZip&, int32_t percent) {
    if (percent == 100) return;
    for (const auto& item : fs::recursive_directory_iterator(Dest())) {
      ++looks;
      const fs::perms others = fs::perms::group_all | fs::perms::others_all;
      if ((fs::symlink_status(item.path()).permissions() & others) != fs::perms::none)
        exposed.push_back(item.path().filename().string());
    }
  };
  const mode_t mask = umask(022);
  const int32_t extracted =
      Extract({.entries = {{.name = "sub/big.bin",
                            .data = Pattern(3 << 20),
                            .externalAttributes = (kUnixFile | 0644) << 16}}});
  umask(mask);
  EXPECT_EQ(1, extracted);
  EXPECT_GT(looks, 0);
  EXPECT_EQ(std::vector<std::string>{}, exposed);
  EXPECT_EQ(fs::perms(0644), fs::status(Dest() / "sub" / "big.bin").permissions());
  EXPECT_EQ(fs::perms(0755), fs::status(Dest() / "sub").permissions());
}

INSTANTIATE_TEST_SUITE_P(Destinations, PrivateWhileWritten,
                         testing::Values(PrivacyCase{"Existing", TUnZip::TDestFolderKind::Existing},
                                         PrivacyCase{"Fresh", TUnZip::TDestFolderKind::Fresh}),
                         [](const testing::TestParamInfo<PrivacyCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// A failed entry leaves the old file

struct FailureCase {
  const char* name;
  std::function<void(DestinationFolder&, TFaultDisk&, ZipEntrySpec&)> arrange;
  bool runEnds;  // the failure ends the run with an exception
};

class FailedEntry : public DestinationFolder, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedEntry, LeavesTheOldFileAndNoTemporary) {
  WriteFile(Dest() / "f.txt", "old");
  fs::create_directories(Dest() / "sub");
  WriteFile(Dest() / "sub" / "g.txt", "old too");
  TFaultDisk disk;
  ZipEntrySpec entry{.name = "f.txt", .data = Pattern(400000)};
  GetParam().arrange(*this, disk, entry);
  ZipEntrySpec deeper = entry;
  deeper.name = "sub/g.txt";
  bool ended = false;
  try {
    Extract({.entries = {entry, deeper}});
  } catch (const Exception&) {
    ended = true;
  }
  EXPECT_EQ(GetParam().runEnds, ended);
  EXPECT_EQ("old", ReadFile(Dest() / "f.txt"));
  EXPECT_EQ("old too", ReadFile(Dest() / "sub" / "g.txt"));
  EXPECT_EQ(std::vector<std::string>{}, Temporaries());
  EXPECT_EQ(std::vector<std::string>{}, disk.OpenFiles());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedEntry,
    testing::Values(
        FailureCase{"BadCrc", [](DestinationFolder&, TFaultDisk&,
                                 ZipEntrySpec& entry) { entry.crc = TestCrc32(entry.data) ^ 1; },
                    false},
        FailureCase{"DiskFull",
                    [](DestinationFolder&, TFaultDisk& disk, ZipEntrySpec&) {
                      disk.OnWrite = TFaultDisk::FillsUp(".part-", 70000);
                    },
                    true},
        FailureCase{"Cancelled",
                    [](DestinationFolder& test, TFaultDisk&, ZipEntrySpec&) {
                      test.unzip_.OnFilePercentDone = [](TUnZip&, int32_t percent) {
                        if (percent < 100) throw EUserCanceled("stopped");
                      };
                    },
                    true},
        FailureCase{"NotReplaced",
                    [](DestinationFolder& test, TFaultDisk&, ZipEntrySpec&) {
                      test.unzip_.OverwriteMode = TUZOverwriteMode::Never;
                    },
                    false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Folders the run made, where files are made at their names at once

struct SameNameCase {
  const char* name;
  TUZOverwriteMode mode;
  std::string kept;
  std::vector<TSkip> skips;
};

class SameNameInAFolderTheRunMade : public DestinationFolder,
                                    public testing::WithParamInterface<SameNameCase> {};

// The second entry of a name finds the first one's file as an existing file, which the
// overwrite mode replaces or keeps as anywhere else.
TEST_P(SameNameInAFolderTheRunMade, MeetsTheFirstAsAnExistingFile) {
  unzip_.OverwriteMode = GetParam().mode;
  Extract({.entries = {{.name = "new/f.txt", .data = "first"},
                       {.name = "new/f.txt", .data = "second"}}});
  EXPECT_EQ(GetParam().skips, skips_);
  EXPECT_EQ((std::map<std::string, std::string>{{"new/", ""}, {"new/f.txt", GetParam().kept}}),
            Tree(Dest()));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SameNameInAFolderTheRunMade,
    testing::Values(SameNameCase{"Always", TUZOverwriteMode::Always, "second", {}},
                    SameNameCase{"Never",
                                 TUZOverwriteMode::Never,
                                 "first",
                                 {{TSkipReason::srNotReplaced, "f.txt"}}}),
    [](const testing::TestParamInfo<SameNameCase>& info) { return info.param.name; });

// A file made at its name goes again when its entry fails.
TEST_F(DestinationFolder, AFailedEntryInAFolderTheRunMadeLeavesNothing) {
  const ZipEntrySpec bad{.name = "new/bad.txt", .data = "bad", .crc = TestCrc32("bad") ^ 1};
  EXPECT_EQ(1, Extract({.entries = {bad, {.name = "new/ok.txt", .data = "ok"}}}));
  EXPECT_EQ((std::map<std::string, std::string>{{"new/", ""}, {"new/ok.txt", "ok"}}),
            Tree(Dest()));
}

// A folder the run made below an existing destination is in place from the start: a file there
// that a kill cut short must not lie at its name, where a later run keeping existing files would
// take it for whole. While its data are written, only a temporary exists.
TEST_F(DestinationFolder, AFileBeingWrittenInAFolderTheRunMadeHasNoNameYet) {
  const std::string data = Pattern(4 << 20);
  // At each report part-way through: whether the name existed, and how many temporaries did.
  using TSeen = std::pair<bool, size_t>;
  std::vector<TSeen> seen;
  unzip_.OnFilePercentDone = [&](TUnZip&, int32_t percent) {
    if (percent <= 0 || percent >= 100) return;
    seen.emplace_back(fs::exists(fs::symlink_status(Dest() / "new" / "big.bin")),
                      Temporaries().size());
  };
  Extract({.entries = {{.name = "new/big.bin", .data = data}}});
  ASSERT_FALSE(seen.empty()) << "no progress was reported while the file was written";
  EXPECT_EQ(std::vector<TSeen>(seen.size(), TSeen{false, 1}), seen);
  EXPECT_EQ(data, ReadFile(Dest() / "new" / "big.bin"));
  EXPECT_TRUE(Temporaries().empty());
}

// What a run killed outright left on its way to a name goes before anything new is written; a
// temporary whose run still goes on stays.
TEST_F(DestinationFolder, TemporariesOfRunsNowGoneAreSwept) {
  constexpr int kGone = 4194303;  // above any process number the system hands out by default
  ASSERT_NE(0, kill(kGone, 0));
  const std::string gone = ".f.txt.part-" + std::to_string(kGone) + "-abcdef";
  const std::string running = ".g.txt.part-1-abcdef";
  WriteFile(Dest() / gone, "left over");
  WriteFile(Dest() / running, "still written");
  fs::create_directories(Dest() / "sub");
  WriteFile(Dest() / "sub" / gone, "left over");
  EXPECT_EQ(2, Extract({.entries = {{.name = "f.txt", .data = "f"},
                                    {.name = "sub/x.txt", .data = "x"}}}));
  EXPECT_FALSE(fs::exists(Dest() / gone));
  EXPECT_FALSE(fs::exists(Dest() / "sub" / gone));
  EXPECT_EQ("still written", ReadFile(Dest() / running));
}

// ---------------------------------------------------------------------------------------------
// The destination itself

struct SelfCase {
  const char* name;
  std::string entryName;
  uint8_t host;
  uint32_t mode;
};

class DestinationItself : public DestinationFolder,
                          public testing::WithParamInterface<SelfCase> {};

TEST_P(DestinationItself, KeepsItsModeAndTime) {
  const SelfCase& c = GetParam();
  fs::permissions(Dest(), fs::perms(0750));
  const auto before = fs::last_write_time(Dest()) - std::chrono::hours(24 * 1000);
  fs::last_write_time(Dest(), before);
  EXPECT_EQ(0, Extract({.entries = {{.name = c.entryName,
                                     .dosDateTime = 0x3A210000,
                                     .host = c.host,
                                     .externalAttributes = (kUnixFolder | c.mode) << 16}}}));
  EXPECT_EQ(fs::perms(0750), fs::status(Dest()).permissions());
  EXPECT_EQ(before, fs::last_write_time(Dest()));
  EXPECT_TRUE(fs::is_empty(Dest()));
  const std::vector<TSkip> expected{
      {TSkipReason::srIsDestination, ExtractFileName(FromOsPath(Dest().string()))}};
  EXPECT_EQ(expected, skips_);
}

INSTANTIATE_TEST_SUITE_P(Names, DestinationItself,
                         testing::Values(SelfCase{"Slash", "/", 3, 0777},
                                         SelfCase{"SlashNoBits", "/", 3, 0},
                                         SelfCase{"TwoSlashes", "//", 3, 0777},
                                         SelfCase{"Backslash", "\\", 0, 0777},
                                         SelfCase{"Empty", "", 3, 0777},
                                         SelfCase{"EmptyNoBits", "", 3, 0},
                                         SelfCase{"Dot", ".", 3, 0777},
                                         SelfCase{"DotSlash", "./", 3, 0}),
                         [](const testing::TestParamInfo<SelfCase>& info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// Deep and long names

std::string Levels(int count) {
  std::string path;
  for (int i = 0; i < count; ++i) path += "d/";
  return path;
}

// Deeper than the handles held open at once: every level is made once, its bits are set at the
// end (reached again through ".."), and the file at the bottom is whole.
TEST_F(DestinationFolder, ADeepTreeWithinTheLimitsIsRestoredWithItsBits) {
  constexpr int kDepth = 1000;
  ZipArchiveSpec spec;
  for (int level = 1; level <= kDepth; ++level)
    spec.entries.push_back(
        {.name = Levels(level), .externalAttributes = (kUnixFolder | 0750) << 16});
  spec.entries.push_back({.name = Levels(kDepth) + "f", .data = "bottom"});
  EXPECT_EQ(kDepth + 1, Extract(spec));
  EXPECT_EQ(std::vector<TSkip>{}, skips_);
  fs::path at = Dest();
  for (int level = 1; level <= kDepth; ++level) {
    at /= "d";
    ASSERT_EQ(fs::perms(0750), fs::status(at).permissions()) << level;
  }
  EXPECT_EQ("bottom", ReadFile(at / "f"));
}

struct LongCase {
  const char* name;
  std::string entryName;
  const char* cause;  // what the skip's cause starts with
};

class LongNames : public DestinationFolder, public testing::WithParamInterface<LongCase> {};

TEST_P(LongNames, AreRefusedWithTheirReasonBeforeAnythingIsMade) {
  EXPECT_EQ(1, Extract({.entries = {{.name = GetParam().entryName, .data = "x"},
                                    {.name = "ok.txt", .data = "ok"}}}));
  ASSERT_EQ(1u, skips_.size());
  EXPECT_EQ(TSkipReason::srNameTooLong, skips_[0].reason);
  EXPECT_EQ(0u, causes_[0].rfind(GetParam().cause, 0)) << causes_[0];
  EXPECT_EQ((std::map<std::string, std::string>{{"ok.txt", "ok"}}), Tree(Dest()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNames,
    testing::Values(LongCase{"TwentyThousandLevels", Levels(20000) + "f", "its path is 40001 long"},
                    LongCase{"LongFileName", "a/" + std::string(300, 'n'), "its name is 300 long"},
                    LongCase{"LongFolderName", std::string(256, 'n') + "/f",
                             "a name on its way is 256 long"}),
    [](const testing::TestParamInfo<LongCase>& info) { return info.param.name; });

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Names

struct NameCase {
  const char* name;
  std::string entryName;
  uint8_t host;
  std::map<std::string, std::string> tree;
};

class EntryNames : public DestinationFolder, public testing::WithParamInterface<NameCase> {};

TEST_P(EntryNames, LandInsideTheDestinationAsTheirSystemMeantThem) {
  EXPECT_EQ(1, Extract({.entries = {{.name = GetParam().entryName, .data = "x",
                                     .host = GetParam().host}}}));
  EXPECT_EQ(GetParam().tree, Tree(Dest()));
  EXPECT_EQ((std::map<std::string, std::string>{{"victim", "victim"}}), Tree(Outside()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNames,
    testing::Values(NameCase{"ColonInAUnixName", "会议:2024.txt", 3, {{"会议:2024.txt", "x"}}},
                    NameCase{"UnixFolderThatLooksLikeADrive", "c:/a.txt", 3,
                             {{"c:/", ""}, {"c:/a.txt", "x"}}},
                    NameCase{"BackslashInAUnixName", "a\\b.txt", 3, {{"a\\b.txt", "x"}}},
                    NameCase{"DosDriveDropped", "C:/a.txt", 0, {{"a.txt", "x"}}},
                    NameCase{"DosBackslashSeparates", "d\\e.txt", 0, {{"d/", ""}, {"d/e.txt", "x"}}},
                    NameCase{"ClimbingStaysInside", "a/../../../outside/victim", 3,
                             {{"a/", ""}, {"a/outside/", ""}, {"a/outside/victim", "x"}}}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

}  // namespace
