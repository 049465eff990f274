// Inputs the fuzz targets found, kept under tests/data/regress and replayed here the way the
// targets run them: loaded under each answer to a missing end record, and extracted with and
// without a password. Each must end with a count or one of the reader's exceptions, write
// nothing outside the destination and no file beyond its entry's declared size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/file_paths.h"
#include "tests/fault_disk.h"
#include "tests/test_support.h"
#include "unzip/unzip_component.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TestData;

std::vector<std::string> RegressInputs() {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(TestData("regress")))
    if (item.is_regular_file() && item.path().extension() != ".md")
      names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RegressInput : public ::testing::TestWithParam<std::string> {
 protected:
  std::string Archive() const { return FromOsPath(TestData("regress/" + GetParam())); }
};

TEST_P(RegressInput, LoadsOrFailsCleanlyUnderEveryMode) {
  for (TIncompleteZipMode mode :
       {TIncompleteZipMode::izAssumeMulti, TIncompleteZipMode::izAssumeBad,
        TIncompleteZipMode::izAssumeNotAZip}) {
    TUnZip unzip;
    unzip.IncompleteZipMode = mode;
    unzip.SetZipName(Archive());
    try {
      unzip.LoadCatalogue();
      for (int32_t i = 0; i < unzip.EntryCount(); ++i) (void)unzip.EntryComment(i);
    } catch (const Exception&) {
    }
  }
}

TEST_P(RegressInput, ExtractsWithinItsDestinationAndDeclaredSizes) {
  for (const char* password : {"", "secret"}) {
    SCOPED_TRACE(password);
    TempDir sandbox;
    const fs::path destination = sandbox.Path() / "out" / "dest";
    testing_support::TFaultDisk disk;  // only to see every file closed
    TUnZip unzip;
    unzip.SetZipName(Archive());
    unzip.Password = password;
    unzip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
    unzip.SetDestDir(FromOsPath(destination.string()));
    unzip.RecreateDirs = true;
    unzip.DoAll = true;
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    unzip.OnEndUnZip = [](TUnZip& sender, int32_t index, const std::string& fName) {
      EXPECT_LE(static_cast<int64_t>(fs::file_size(ToOsPath(fName))),
                std::max<int64_t>(0, sender.Entry(index).UncompressedSize))
          << fName;
    };
    try {
      unzip.ExtractFiles();
    } catch (const Exception&) {
    }
    EXPECT_EQ(disk.OpenFiles(), std::vector<std::string>{});
    for (const auto& item : fs::recursive_directory_iterator(sandbox.Path())) {
      // Only "out", and "out/dest" with what lies below it.
      const fs::path relative = fs::relative(item.path(), sandbox.Path());
      const auto first = relative.begin();
      const auto second = std::next(first);
      const bool inside = *first == "out" && (second == relative.end() || *second == "dest");
      EXPECT_TRUE(inside) << "written outside the destination: " << relative;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Found, RegressInput, ::testing::ValuesIn(RegressInputs()),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
