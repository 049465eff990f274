// The small helpers: percentages, minimum and maximum, string slices, separators, character
// buffers and the file wrappers.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/platform_errors.h"
#include "support/file_helpers.h"
#include "support/memory_helpers.h"
#include "support/numeric_helpers.h"
#include "support/string_helpers.h"
#include "tests/test_support.h"

namespace {

using testing_support::TempDir;

// PercentOf gives 0 for a whole of 0 or below and rounds exact halves to the even neighbour: 8,1
// is 12.5 and gives 12, 8,3 is 37.5 and gives 38, 200,3 is 1.5 and gives 2. It caps at 100 but
// passes negative parts through, down to INT32_MIN without overflow.
TEST(Percent, RoundsHalfToEvenAndStopsAtHundred) {
  struct Case {
    int32_t whole, part, expected;
  };
  const Case cases[] = {{0, 5, 0},
                        {-3, 5, 0},
                        {3, 1, 33},
                        {8, 1, 12},
                        {8, 3, 38},
                        {8, 5, 62},
                        {200, 1, 0},
                        {200, 3, 2},
                        {100, 250, 100},
                        {100, 100, 100},
                        {100, -7, -7},
                        {3, 2, 67},
                        {1, -2147483647 - 1, -2147483647 - 1}};
  for (const Case& c : cases)
    EXPECT_EQ(PercentOf(c.whole, c.part), c.expected) << c.whole << ", " << c.part;
}

// PercentOf64 takes a 64-bit whole and part but returns a 32-bit result. 2^39 of 2^40 is 50, a
// part above the whole caps at 100, and a negative part gives a negative percent, so -1 of 10 is
// -10.
TEST(Percent, SixtyFourBitTotals) {
  struct Case {
    int64_t whole, part;
    int32_t expected;
  };
  const Case cases[] = {{0, 5, 0},
                        {8, 1, 12},
                        {int64_t{1} << 40, int64_t{1} << 39, 50},
                        {int64_t{5} << 33, int64_t{1} << 33, 20},
                        {10, 11, 100},
                        {10, -1, -10},
                        // A ZIP64 size over a one-byte whole: far past any integer (was UB).
                        {1, INT64_MAX, 100},
                        {1, INT64_MIN, INT32_MIN}};
  for (const Case& c : cases)
    EXPECT_EQ(PercentOf64(c.whole, c.part), c.expected) << c.whole << ", " << c.part;
}

// The values lie beyond the 16-bit and 32-bit ranges, so these checks fail if anything narrows
// them.
TEST(MinMax, WorkOnSixtyFourBitSignedValues) {
  EXPECT_EQ(Min(32768, 100), 100);
  EXPECT_EQ(Min(32768, 32769), 32768);
  EXPECT_EQ(Min(-5, 100), -5);
  EXPECT_EQ(Max(-5, 100), 100);
  EXPECT_EQ(Max(int64_t{1} << 40, 7), int64_t{1} << 40);
}

TEST(StringSlices, LeftAndRight) {
  struct Case {
    int32_t count;
    const char* left;
    const char* right;
  };
  // A count above the length returns the whole string, and a count of zero or below returns an
  // empty one, from either side.
  const Case cases[] = {
      {2, "ab", "de"}, {9, "abcde", "abcde"}, {5, "abcde", "abcde"}, {0, "", ""}, {-1, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(LeftStr("abcde", c.count), c.left) << c.count;
    EXPECT_EQ(RightStr("abcde", c.count), c.right) << c.count;
  }
}

TEST(StringSlices, SlashToBackslashInPlace) {
  char buffer[] = "dir/sub/a.txt";
  // Replaces the slashes in place and returns the same buffer. A null pointer comes back null, and
  // the std::string overload changes the string itself.
  EXPECT_EQ(SlashToBackslash(buffer), buffer);
  EXPECT_STREQ(buffer, "dir\\sub\\a.txt");
  char plain[] = "a\\b.txt";
  SlashToBackslash(plain);
  EXPECT_STREQ(plain, "a\\b.txt");
  EXPECT_EQ(SlashToBackslash(static_cast<char*>(nullptr)), nullptr);
  std::string text = "/x/";
  SlashToBackslash(text);
  EXPECT_EQ(text, "\\x\\");
}

TEST(CharacterBuffers, CopiesAndConversions) {
  // A null pointer reads as empty. An empty string copies to null rather than to an allocated "".
  // A non-empty copy is a new[] buffer that the caller frees with delete[]. StrAsPChar gives a
  // usable "" even for an empty std::string.
  EXPECT_EQ(PCharToStr(nullptr), "");
  EXPECT_EQ(PCharToStr("abc"), "abc");
  EXPECT_EQ(StrToNewPChar(""), nullptr);
  char* copy = StrToNewPChar("hello");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hello");
  delete[] copy;
  const std::string empty;
  ASSERT_NE(StrAsPChar(empty), nullptr);
  EXPECT_STREQ(StrAsPChar(empty), "");
}

TEST(CharacterBuffers, MoveBytesAllowsOverlap) {
  char buffer[] = "abcdef";
  // Source and destination overlap by three bytes. Copying "abcd" one place to the right must read
  // each byte before it is overwritten, giving "aabcdf"; a plain forward byte-by-byte copy would
  // give "aaaaaf".
  MoveBytes(buffer + 1, buffer, 4);
  EXPECT_STREQ(buffer, "aabcdf");
  // AddToPtr offsets by bytes, so 3 from the start lands on buffer + 3.
  EXPECT_EQ(AddToPtr(static_cast<void*>(buffer), 3), static_cast<void*>(buffer + 3));
}

TEST(FileHelpers, ForceDirsCreatesEveryMissingLevel) {
  TempDir dir;
  const std::string deep = FromOsPath(dir / "a/b/c");
  // Both the trailing backslash and the three levels that do not exist yet are accepted, and the
  // result is a directory, not a file.
  ForceDirs(deep + "\\");
  EXPECT_TRUE(DirExists(deep));
  EXPECT_FALSE(FileExistsName(deep));
  try {
    // An empty path raises EInOutError instead of doing nothing.
    ForceDirs("");
    FAIL() << "an empty path was accepted";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory");
  }
}

TEST(FileHelpers, ForceDirsBelowAFileFailsQuietly) {
  TempDir dir;
  testing_support::WriteFile(dir.Path() / "file", "x");
  const std::string below = FromOsPath(dir / "file/sub");
  // A path that runs through an existing file fails without throwing, leaves the file alone and
  // creates nothing.
  EXPECT_NO_THROW(ForceDirs(below));
  EXPECT_FALSE(DirExists(below));
  EXPECT_TRUE(FileExistsName(FromOsPath(dir / "file")));
}

TEST(FileHelpers, CurrentDirUsesBackslashes) {
  // The current directory comes back with backslashes only and still names an existing directory.
  // Passing 3 instead of 0 gives the same string here.
  const std::string current = CurrentDir(0);
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.find('/'), std::string::npos);
  EXPECT_TRUE(DirExists(current));
  EXPECT_EQ(CurrentDir(3), current);
}

}  // namespace
