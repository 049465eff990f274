// cpack -G DEB of this build: the package holds what an install holds, under /usr, and depends
// on what the shared-library scan found in its programs, and so on no Qt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "tests/packaging/installed_tree.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunShell;
using testing_support::TempDir;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(DebPackage, CarriesTheInstalledTreeAndDependsOnTheScannedLibraries) {
  const TempDir out;
  const RunResult pack = RunShell(Quote(ZR_CPACK_COMMAND) + " -G DEB --config " +
                                  Quote(std::string(ZR_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                                  Quote(out.Path().string()));
  ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
  fs::path deb;
  for (const auto& item : fs::directory_iterator(out.Path())) {
    if (item.path().extension() == ".deb") deb = item.path();
  }
  ASSERT_FALSE(deb.empty()) << pack.out;

  const TempDir root;
  const RunResult unpack = RunShell("dpkg-deb -x " + Quote(deb.string()) + " " + Quote(root / ""));
  ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
  EXPECT_EQ(packaging_test::FilesUnder(root.Path() / "usr"), packaging_test::ExpectedFiles());
  EXPECT_EQ(ReadFile(root.Path() / "usr" / packaging_test::kDecryptInLibexec),
            ReadFile(ZR_FOLDER_DECRYPT))
      << "the packed program keeps every byte, its empty trailer included";

  const RunResult depends = RunShell("dpkg-deb -f " + Quote(deb.string()) + " Depends");
  ASSERT_EQ(depends.exitCode, 0) << depends.err;
  EXPECT_NE(depends.out.find("libc6 (>="), std::string::npos) << depends.out;
  EXPECT_EQ(Lower(depends.out).find("qt"), std::string::npos) << depends.out;
}

}  // namespace
