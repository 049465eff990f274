// Extraction on a failing disk: the destination fills up, the archive cannot be read or is cut
// short while it is read, the destination cannot be created, an existing file is read-only.
// Each ends with its own message or skip reason, and every file the run opened is closed.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "tests/fault_disk.h"
#include "tests/test_support.h"
#include "tests/zip_builder.h"
#include "unzip/archive_window.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildZip;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TFaultDisk;
using testing_support::WriteFile;
using testing_support::ZipArchiveLayout;

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 300) % 26);
  return s;
}

// Larger than the window the archive is read through, so that the archive is still read while
// big.bin is written.
const std::string kBig = Pattern(3 * TArchiveWindow::kCapacity);
const std::string kSmall = Pattern(5000);  // smaller than the output buffer
// Where big.bin's data start: the local headers of "dir/" and of "dir/big.bin" before them.
constexpr int64_t kBigDataOffset = 30 + 4 + 30 + 11;

// What one extraction reported.
struct TReport {
  std::string message;  // of the exception that ended it; "" when it returned
  int32_t completeCount = -1;
  std::vector<std::pair<TSkipReason, std::string>> skips;  // reason, leaf name
  int badCrcs = 0;
};

class ExtractionFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ZipArchiveLayout layout;
    layout.entries = {{.name = "dir/"},
                      {.name = "dir/big.bin", .data = kBig},
                      {.name = "small.txt", .data = kSmall}};
    archive_ = dir_.Path() / "a.zip";
    WriteFile(archive_, BuildZip(layout));
    destination_ = dir_.Path() / "out";
  }

  TReport Extract(const fs::path& archive) {
    TReport report;
    TUnZip unzip;
    unzip.SetZipName(FromOsPath(archive.string()));
    unzip.SetDestDir(FromOsPath(destination_.string()));
    unzip.RecreateDirs = true;
    unzip.DoAll = true;
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    unzip.ReplaceReadOnly = replaceReadOnly_;
    unzip.OnStartUnZipInfo = [this](TUnZip&, int32_t, int64_t, bool&) {
      if (beforeRun_) beforeRun_();
    };
    unzip.OnStartUnZip = [this](TUnZip&, int32_t, std::string& fName, bool&) {
      if (beforeFile_) beforeFile_(fs::path(ToOsPath(fName)).filename().string());
    };
    unzip.OnSkippingFile = [&](TUnZip&, TSkipReason reason, const std::string& fName, int32_t,
                               bool&) {
      report.skips.emplace_back(reason, fs::path(ToOsPath(fName)).filename().string());
    };
    unzip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int32_t) { ++report.badCrcs; };
    unzip.OnUnZipComplete = [&](TUnZip&, int32_t count) { report.completeCount = count; };
    try {
      unzip.ExtractFiles();
    } catch (const Exception& error) {
      report.message = error.Message();
    }
    return report;
  }

  // Public: the cases' arrange functions set the stage through them.
 public:
  TempDir dir_;
  TFaultDisk disk_;
  fs::path archive_;
  fs::path destination_;
  bool replaceReadOnly_ = false;
  // Runs in OnStartUnZip with the leaf name of the file about to be written.
  std::function<void(const std::string& leaf)> beforeFile_;
  // Runs once the catalogue is loaded, before the first entry is read.
  std::function<void()> beforeRun_;
};

struct FaultCase {
  const char* what;
  std::function<void(ExtractionFaults&)> arrange;
  std::string message;
  int32_t completeCount;
  std::vector<std::pair<TSkipReason, std::string>> skips;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class ExtractionFault : public ExtractionFaults, public ::testing::WithParamInterface<FaultCase> {};

void MakeReadOnly(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

constexpr auto kCannotCreate = TSkipReason::srCannotCreate;

const FaultCase kFaults[] = {
    {"DiskFullFromTheStart",
     // (A link to /dev/full no longer serves: links already there are replaced, never
     // written through.)
     [](ExtractionFaults& f) { f.disk_.OnWrite = TFaultDisk::FillsUp("big.bin", 0); },
     "Cant write uncompressed file",
     1,
     {}},
    {"DiskFillsUpInsideAFile",
     [](ExtractionFaults& f) { f.disk_.OnWrite = TFaultDisk::FillsUp("out", 40000); },
     "Cant write uncompressed file",
     1,
     {}},
    {"DiskFullForTheLastBlockOnClose",
     [](ExtractionFaults& f) { f.disk_.OnWrite = TFaultDisk::FillsUp("small.txt", 0); },
     "Cant write uncompressed file",
     2,
     {}},
    {"ReadErrorInsideEntryData",
     [](ExtractionFaults& f) {
       auto armed = std::make_shared<bool>(false);
       f.beforeFile_ = [armed](const std::string& leaf) { *armed = leaf == "big.bin"; };
       f.disk_.OnRead = [armed](const std::string& name, int32_t&) {
         return *armed && name.ends_with("a.zip") ? EIO : 0;
       };
     },
     "Premature end of file reached",
     1,
     {}},
    {"ArchiveCutShortWhileRead",
     [](ExtractionFaults& f) {
       const fs::path archive = f.archive_;
       f.beforeFile_ = [archive](const std::string& leaf) {
         if (leaf == "big.bin") fs::resize_file(archive, kBigDataOffset + 1000);
       };
     },
     "Premature end of file reached",
     1,
     {}},
    {"DestinationCannotBeCreated",
     [](ExtractionFaults& f) {
       WriteFile(f.dir_.Path() / "blocker", "a plain file where a folder should be");
       f.destination_ = f.dir_.Path() / "blocker" / "out";
     },
     "",
     0,
     {{kCannotCreate, "dir"}, {kCannotCreate, "big.bin"}, {kCannotCreate, "small.txt"}}},
    {"ReadOnlyExistingFileKept",
     [](ExtractionFaults& f) {
       fs::create_directories(f.destination_);
       WriteFile(f.destination_ / "small.txt", "mine");
       MakeReadOnly(f.destination_ / "small.txt");
     },
     "",
     2,
     {{kCannotCreate, "small.txt"}}},
};

TEST_P(ExtractionFault, EndsWithItsMessageOrSkipAndClosesEveryFile) {
  const FaultCase& c = GetParam();
  c.arrange(*this);
  const TReport report = Extract(archive_);
  EXPECT_EQ(report.message, c.message);
  EXPECT_EQ(report.completeCount, c.completeCount);
  EXPECT_EQ(report.skips, c.skips);
  EXPECT_EQ(disk_.OpenFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, ExtractionFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ExtractionFaults, ReadOnlyFileKeepsItsContentUnlessReplacingIsAsked) {
  fs::create_directories(destination_);
  const fs::path file = destination_ / "small.txt";
  WriteFile(file, "mine");
  MakeReadOnly(file);
  Extract(archive_);
  EXPECT_EQ(ReadFile(file), "mine");
  replaceReadOnly_ = true;
  const TReport report = Extract(archive_);
  EXPECT_EQ(report.completeCount, 3);
  EXPECT_EQ(ReadFile(file), kSmall);
}

// Deflated data cut short only fail their entries: the CRC check rejects them, their files are
// removed, and the run goes on to its end. The cut falls inside readme.txt, the first entry;
// the empty file and the directories behind it need no data and are still made.
TEST_F(ExtractionFaults, DeflatedArchiveCutShortFailsItsEntriesAndLeavesNoPartialFiles) {
  const fs::path archive = dir_.Path() / "deflated.zip";
  fs::copy_file(testing_support::TestData("extract/infozip-deflated.zip"), archive);
  // Cut once the directory is read; the first entry's header may already have been read with
  // its data, so the cut comes before any entry is positioned.
  beforeRun_ = [&] { fs::resize_file(archive, 100); };
  const TReport report = Extract(archive);
  EXPECT_EQ(report.message, "");
  EXPECT_EQ(report.badCrcs, 3);  // readme.txt, notes.txt, data.bin
  EXPECT_EQ(report.completeCount, 4);
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(destination_))
    if (item.is_regular_file()) files.push_back(fs::relative(item.path(), destination_).string());
  EXPECT_EQ(files, std::vector<std::string>{"empty.txt"});
  EXPECT_EQ(disk_.OpenFiles(), std::vector<std::string>{});
}

// A full disk is no damage in the entry's data: inside a deflated entry it ends the run with
// its own message instead of passing for a CRC failure.
TEST_F(ExtractionFaults, DiskFullInsideDeflatedEntryEndsTheRun) {
  disk_.OnWrite = TFaultDisk::FillsUp("data.bin", 1000);
  const TReport report = Extract(testing_support::TestData("extract/infozip-deflated.zip"));
  EXPECT_EQ(report.message, "Cant write uncompressed file");
  EXPECT_EQ(report.badCrcs, 0);
  EXPECT_EQ(disk_.OpenFiles(), std::vector<std::string>{});
}

}  // namespace
