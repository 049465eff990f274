#include "app/decrypt_paths.h"

#include <gtest/gtest.h>

namespace {

struct TPathsCase {
  const char* ExePath;
  const char* BaseName;
  const char* ExeDirectory;
  const char* FolderPath;
};

class DecryptPathNames : public ::testing::TestWithParam<TPathsCase> {};

TEST_P(DecryptPathNames, FollowTheExecutablesOwnName) {
  const TPathsCase& c = GetParam();
  const TDecryptPaths p = DecryptPaths(c.ExePath);
  EXPECT_EQ(p.BaseName, c.BaseName);
  EXPECT_EQ(p.ExeDirectory, c.ExeDirectory);
  EXPECT_EQ(p.FolderPath, c.FolderPath);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DecryptPathNames,
    ::testing::Values(
        TPathsCase{"\\home\\u\\photos.run", "photos", "\\home\\u\\", "\\home\\u\\photos"},
        // The base name ends at the FIRST dot.
        TPathsCase{"\\home\\u\\photos.2024.exe", "photos", "\\home\\u\\", "\\home\\u\\photos"},
        // Without a dot the base name is empty and the folder is the directory itself.
        TPathsCase{"\\home\\u\\photos", "", "\\home\\u\\", "\\home\\u\\"},
        TPathsCase{"C:\\资料.exe", "资料", "C:\\", "C:\\资料"},
        TPathsCase{"D:x.exe", "x", "D:", "D:x"},
        // A leading dot leaves an empty base name too.
        TPathsCase{"\\t\\.hidden.run", "", "\\t\\", "\\t\\"}));

TEST(PasswordTrim, RemovesCodesUpToBlankAtBothEndsOnly) {
  struct {
    const char* Typed;
    const char* Used;
  } cases[] = {
      {"secret", "secret"},
      {"  secret\t ", "secret"},
      {"a b", "a b"},
      {"   ", ""},
      {"", ""},
      {"\x01\x1f pw \x20", "pw"},
      {" 密码 ", "密码"},
      {"\x7f", "\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.Typed), c.Used) << '"' << c.Typed << '"';
}

}  // namespace
