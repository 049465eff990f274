// cpack -G DEB of this build: the package holds what an install holds, under /usr, and depends
// on what the shared-library scan found in its programs, and so on no Qt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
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
using testing_support::WriteFile;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The package is built once for every test here.
class DebPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = std::make_unique<TempDir>();
    const RunResult pack = RunShell(Quote(ZR_CPACK_COMMAND) + " -G DEB --config " +
                                    Quote(std::string(ZR_BUILD_DIR) + "/CPackConfig.cmake") +
                                    " -B " + Quote(out_->Path().string()));
    ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
    for (const auto& item : fs::directory_iterator(out_->Path())) {
      if (item.path().extension() == ".deb") deb_ = item.path();
    }
    ASSERT_FALSE(deb_.empty()) << pack.out;
  }
  static void TearDownTestSuite() { out_.reset(); }
  void SetUp() override { ASSERT_FALSE(deb_.empty()) << "no package was built"; }
  // The package unpacked into root.
  static void Unpack(const TempDir& root) {
    const RunResult unpack =
        RunShell("dpkg-deb -x " + Quote(deb_.string()) + " " + Quote(root / ""));
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
  }
  static std::string Field(const std::string& name) {
    const RunResult field = RunShell("dpkg-deb -f " + Quote(deb_.string()) + " " + name);
    EXPECT_EQ(field.exitCode, 0) << field.err;
    return field.out;
  }

  static std::unique_ptr<TempDir> out_;
  static fs::path deb_;
};
std::unique_ptr<TempDir> DebPackage::out_;
fs::path DebPackage::deb_;

TEST_F(DebPackage, CarriesTheInstalledTreeAndDependsOnTheScannedLibraries) {
  const TempDir root;
  Unpack(root);
  EXPECT_EQ(packaging_test::FilesUnder(root.Path() / "usr"), packaging_test::ExpectedFiles());
  EXPECT_EQ(ReadFile(root.Path() / "usr" / packaging_test::kDecryptInLibexec),
            ReadFile(ZR_FOLDER_DECRYPT))
      << "the packed program keeps every byte, its empty trailer included";

  const std::string depends = Field("Depends");
  EXPECT_NE(depends.find("libc6 (>="), std::string::npos) << depends;
  EXPECT_EQ(Lower(depends).find("qt"), std::string::npos) << depends;
  EXPECT_EQ(Field("Recommends"), "fonts-noto-cjk | fonts-arphic-uming | fonts-wqy-zenhei\n");
}

// lintian, Debian's package checker, finds no error: a copyright file, a changelog, a
// maintainer address with a real host, stripped programs.
TEST_F(DebPackage, LintianFindsNoError) {
#ifdef ZR_SANITIZED
  GTEST_SKIP() << "the sanitizer build keeps its programs' symbols for its reports; the normal "
                  "build's package is the one shipped and checked";
#endif
  const RunResult lint = RunShell("lintian --no-cfg --fail-on error " + Quote(deb_.string()));
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out.find("\nE: "), std::string::npos) << lint.out;
  EXPECT_FALSE(lint.out.starts_with("E: ")) << lint.out;
}

// On a desktop with no default folder handler, xdg-mime names no default for folders once
// the package is there: its menu entry claims none. (The package's tree stands in for /usr,
// with empty user settings and no desktop named.)
TEST_F(DebPackage, DoesNotBecomeTheDefaultFolderHandler) {
  const TempDir root, home;
  Unpack(root);
  const fs::path share = root.Path() / "usr/share";
  const RunResult index = RunShell("update-desktop-database " + Quote(share / "applications"));
  ASSERT_EQ(index.exitCode, 0) << index.err;
  fs::create_directories(home.Path() / "config");
  fs::create_directories(home.Path() / "data");
  const std::string query =
      "env -i PATH=/usr/bin:/bin HOME=" + Quote(home / "") +
      " XDG_CONFIG_HOME=" + Quote(home / "config") + " XDG_CONFIG_DIRS=" + Quote(home / "config") +
      " XDG_DATA_HOME=" + Quote(home / "data") + " XDG_DATA_DIRS=" + Quote(share.string()) +
      " xdg-mime query default inode/directory";
  const RunResult folders = RunShell(query);
  EXPECT_EQ(folders.out.find("folder-encrypt"), std::string::npos) << folders.out;
  // The same query does see an entry that claims folders, so the check above can fail.
  WriteFile(share / "applications/folder-opener.desktop",
            "[Desktop Entry]\nType=Application\nName=Opener\nExec=true %f\n"
            "MimeType=inode/directory;\n");
  ASSERT_EQ(RunShell("update-desktop-database " + Quote(share / "applications")).exitCode, 0);
  EXPECT_EQ(RunShell(query).out, "folder-opener.desktop\n");
}

}  // namespace
