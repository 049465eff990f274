#include "platform/file_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, ConvertBetweenTheSystemAndTheOperatingSystem) {
  EXPECT_EQ(ToOsPath("\\tmp\\a b\\c.txt"), "/tmp/a b/c.txt");
  EXPECT_EQ(FromOsPath("/tmp/a b/c.txt"), "\\tmp\\a b\\c.txt");
  EXPECT_EQ(ToOsPath(FromOsPath("/x/y/")), "/x/y/");
  EXPECT_EQ(ToOsPath("\xE4\xB8\xAD\\\xE6\x96\x87"), "\xE4\xB8\xAD/\xE6\x96\x87")
      << "UTF-8 names pass unchanged";
}

// A "\" inside a name from a Unix-made archive cannot separate folders in the system's form: it
// is held as U+F05C there and becomes itself again for the system.
TEST(Paths, AHeldBackslashBecomesItselfAgain) {
  // The literal is broken before "b" because otherwise the hex escape would absorb the letter b.
  EXPECT_EQ(ToOsPath("\\tmp\\a\xEF\x81\x9C" "b\\c"), "/tmp/a\\b/c");
  EXPECT_EQ(ToOsPath("\xEF\x81\x9C"), "\\");
  EXPECT_EQ(ToOsPath("\xEF\x81\x9D\\x"), "\xEF\x81\x9D/x") << "a neighbour stays itself";
}

TEST(Paths, SplitAtTheLastBackslashOrColon) {
  struct Case {
    const char* name;
    const char* path;
    const char* dir;
    const char* file;
    const char* ext;
  };
  // The path keeps its trailing separator, while the dir drops it except after a root such as "\\"
  // or "C:\\". A bare drive "C:" splits like a separator. The extension is taken only from the
  // file part, so "dir.d\\file" has none, and a doubled backslash stays whole in the dir.
  const Case cases[] = {
      {"a\\b\\c.txt", "a\\b\\", "a\\b", "c.txt", ".txt"},
      {"c.tar.gz", "", "", "c.tar.gz", ".gz"},
      {"\\x", "\\", "\\", "x", ""},
      {"C:\\x.zip", "C:\\", "C:\\", "x.zip", ".zip"},
      {"C:x.zip", "C:", "C:", "x.zip", ".zip"},
      {"dir.d\\file", "dir.d\\", "dir.d", "file", ""},
      {"a\\b\\", "a\\b\\", "a\\b", "", ""},
      {"a\\\\b", "a\\\\", "a\\\\", "b", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
  }
}

TEST(Paths, ChangeFileExtReplacesOrAppends) {
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  };
  // A dot inside a folder name is no extension, so ".001" is appended. An empty extension removes
  // only the last one: "a.b.c" becomes "a.b".
  const Case cases[] = {{"c:\\disk\\set.zip", ".002", "c:\\disk\\set.002"},
                        {"set", ".001", "set.001"},
                        {"dir.d\\set", ".001", "dir.d\\set.001"},
                        {"a.b.c", "", "a.b"}};
  for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name;
}

TEST(Paths, TrailingBackslash) {
  EXPECT_EQ(IncludeTrailingBackslash("a"), "a\\");
  EXPECT_EQ(IncludeTrailingBackslash("a\\"), "a\\");
  // An empty name becomes a lone backslash.
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
  EXPECT_EQ(ExcludeTrailingBackslash("a\\"), "a");
  EXPECT_EQ(ExcludeTrailingBackslash("a"), "a");
}

}  // namespace
