#include "unzip/decompress/unshrink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"
#include "unzip/unzip_errors.h"

namespace {

using testing_support::TBitWriter;
using testing_support::TMemoryEntry;

// A code stream: each code in the width current at its place; the control
// pair 256, 1 widens the codes that follow.
std::string Shrunk(const std::vector<unsigned>& codes) {
  TBitWriter w;
  int width = 9;
  for (size_t i = 0; i < codes.size(); ++i) {
    w.Put(codes[i], width);
    if (codes[i] == 256 && i + 1 < codes.size()) {
      w.Put(codes[i + 1], width);
      if (codes[++i] == 1) ++width;
    }
  }
  return w.Bytes();
}

unsigned C(char c) { return static_cast<uint8_t>(c); }

struct TCase {
  const char* name;
  std::vector<unsigned> codes;
  std::string expected;  // "|" marks where one code's string ends
};

std::string Strings(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '|'), s.end());
  return s;
}

TEST(Unshrink, CodeStreams) {
  const TCase cases[] = {
      {"no codes", {}, ""},
      {"literals", {C('a'), C('b'), C('c')}, "abc"},
      {"a defined string", {C('a'), C('b'), 257, 257}, "ababab"},
      {"code equal to the next free code", {C('a'), 257, 258}, "aaaaaa"},
      {"a longer chain", {C('a'), C('b'), 257, 259, 260}, "ab|ab|aba|abaa"},
      {"widen to 10 bits", {C('a'), 256, 1, C('b'), 257, 258}, "ab|ab|ba"},
      {"widen twice", {C('x'), 256, 1, 256, 1, C('y'), 257}, "xy|xy"},
      {"other control values do nothing", {C('a'), 256, 3, 256, 0, C('b'), 257}, "abab"},
      // 257 ab, 258 bc, 259 cd, 260 da, 261 abx; pruning keeps only 257 (prefix of 261).
      // Then 258 xy, 259 yx, 260 xya, 261 abx are defined afresh, lowest free code first.
      {"prune and reuse the lowest freed code",
       {C('a'), C('b'), C('c'), C('d'), 257, C('x'), 256, 2, C('y'), 258, 257, 260, 261},
       "abcd|ab|x|y|xy|ab|xya|abx"},
  };
  for (const TCase& c : cases) {
    TMemoryEntry entry(Shrunk(c.codes), 1000);
    UnshrinkEntry(entry);
    EXPECT_EQ(entry.output, Strings(c.expected)) << c.name;
    EXPECT_EQ(entry.flushes, 1) << c.name;
  }
}

// A free code that became another code's prefix must stay free through a
// prune, or its string would be read from outside the dictionary.
TEST(Unshrink, PruneKeepsAFreeCodeFreeWhenItIsAPrefix) {
  TMemoryEntry entry(Shrunk({C('a'), 300, C('b'), 256, 2, 300, 257}), 1000);
  UnshrinkEntry(entry);
  // 300 undefined: "a" + "a"; 257 = aa, 258 = (300, b); after the prune both
  // are free again; 300 now spells "b" + "b" and 257 is redefined as bb.
  EXPECT_EQ(entry.output, Strings("a|aa|b|bb|bb"));
}

TEST(Unshrink, BadStreamsStopAndFlushWhatCameBefore) {
  const TCase cases[] = {
      {"widening past 13 bits",
       {C('a'), 256, 1, 256, 1, 256, 1, 256, 1, C('b'), 256, 1, C('c')},
       "ab"},
      // An undefined first code leaves no string to extend: the walk for an
      // undefined code that follows it would never end.
      {"endless walk", {300, 300, C('z')}, ","},
  };
  for (const TCase& c : cases) {
    TMemoryEntry entry(Shrunk(c.codes), 1000);
    UnshrinkEntry(entry);
    EXPECT_EQ(entry.output, Strings(c.expected)) << c.name;
    EXPECT_EQ(entry.flushes, 1) << c.name;
  }
}

TEST(Unshrink, EndsWithTheCompressedDataNotTheSize) {
  TMemoryEntry entry(Shrunk({C('a'), C('b'), C('c')}), 100);
  UnshrinkEntry(entry);
  EXPECT_EQ(entry.output, "abc");
  entry.Reset(Shrunk({C('a'), C('b'), C('c'), 257, 258}), 4);
  EXPECT_THROW(UnshrinkEntry(entry), EBiggerThanUncompressed);
}

// Strings longer than the room left in the output window are split at the
// window's end; every byte arrives in order.
TEST(Unshrink, LongOutputCrossesFlushes) {
  std::vector<unsigned> codes = {C('q')};
  std::string expected = "q";
  std::string last = "q";
  // Each new code is the previous string plus its own first byte: lengths 2, 3, 4, ...
  for (unsigned code = 257; code < 700; ++code) {
    if (code == 511) codes.insert(codes.end(), {256, 1});
    codes.push_back(code);
    last += last[0];
    expected += last;
  }
  TMemoryEntry entry(Shrunk(codes), 1 << 20);
  UnshrinkEntry(entry);
  ASSERT_GT(expected.size(), 2u * kChunkSize);
  EXPECT_TRUE(entry.output == expected);
  EXPECT_EQ(entry.flushes, static_cast<int>(expected.size() / kChunkSize) + 1);
}

}  // namespace
