/*
 * Tests the unreduce decoder against streams built here: Reduced writes the 256 follower sets and
 * then codes each byte against the set of the byte before it, while Filler and AppendMatch build
 * the output expected for escape-coded matches. Each test runs UnreduceEntry on a TMemoryEntry
 * through the chosen factor and checks the output, the flush count or the thrown error. The cases
 * cover matches of each factor, a literal 144, matches reaching before the first byte, the window
 * wrap, follower coding and the stop at the uncompressed size.
 */
#include "unzip/decompress/unreduce.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"
#include "unzip/unzip_errors.h"

namespace {

using testing_support::TBitWriter;
using testing_support::TMemoryEntry;

// Smallest width, at least 1, whose range holds n indices: n = 1 or 2 gives 1, n = 3 gives 2, n =
// 5 gives 3, n = 63 gives 6.
int IndexBitsFor(size_t n) {
  int bits = 1;
  while ((size_t{1} << bits) < n) ++bits;
  return bits;
}

// Codes a byte sequence (the input of the expansion layer) with the given
// follower sets: a follower is sent as flag 0 and its index, anything else
// as flag 1 and the byte; after a byte with no followers, just the byte.
std::string Reduced(const std::vector<uint8_t>& bytes,
                    const std::map<uint8_t, std::string>& followers = {}) {
  TBitWriter w;
  // Sets are written from byte 255 down to 0, each as a 6-bit count and then 8 bits per follower;
  // a byte absent from the map gets count 0.
  for (int x = 255; x >= 0; --x) {
    const auto it = followers.find(static_cast<uint8_t>(x));
    const std::string set = it == followers.end() ? "" : it->second;
    w.Put(static_cast<uint32_t>(set.size()), 6);
    for (char c : set) w.Put(static_cast<uint8_t>(c), 8);
  }
  // The byte before the first one is taken as 0, so the set of 0 codes the first byte.
  uint8_t last = 0;
  for (uint8_t b : bytes) {
    const auto it = followers.find(last);
    // With no set, or an empty one, the byte goes out as 8 bits with no flag bit.
    if (it == followers.end() || it->second.empty()) {
      w.Put(b, 8);
    } else if (const size_t i = it->second.find(static_cast<char>(b)); i != std::string::npos) {
      w.Put(0, 1);
      w.Put(static_cast<uint32_t>(i), IndexBitsFor(it->second.size()));
    } else {
      w.Put(1, 1);
      w.Put(b, 8);
    }
    last = b;
  }
  return w.Bytes();
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Text without the escape byte, long enough to reach back into.
std::string Filler(size_t size) {
  std::string s(size, '\0');
  // Only lowercase letters, so the filler never holds the escape byte 144.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

// The output a match appends: byte by byte from distance back, zeros
// before the first byte.
void AppendMatch(std::string& out, size_t length, size_t distance) {
  for (size_t i = 0; i < length; ++i)
    out += out.size() >= distance ? out[out.size() - distance] : '\0';
}

std::string Unreduce(const std::string& stream, int factor, int32_t size) {
  // The entry is given the uncompressed size, at which decoding stops.
  TMemoryEntry entry(stream, size);
  UnreduceEntry(entry, factor);
  return entry.output;
}

struct TMatchCase {
  const char* name;
  int factor;
  std::vector<uint8_t> escape;  // 144 and what follows it
  size_t length;
  size_t distance;
};

TEST(Unreduce, MatchesOfEveryFactor) {
  // Worked reading for factor 2: 0xC5 has low 6 bits 5, giving length 5 + 3 = 8, and high 2 bits
  // 3, which with the next byte 9 give distance 3 * 256 + 9 + 1 = 778.
  const TMatchCase cases[] = {
      {"factor 1, long length", 1, {144, 255, 20, 30}, 127 + 20 + 3, 256 + 30 + 1},
      {"factor 1, longest", 1, {144, 255, 255, 255}, 127 + 255 + 3, 512},
      {"factor 1, short", 1, {144, 0x05, 0}, 5 + 3, 1},
      {"factor 2", 2, {144, 0xC5, 9}, 5 + 3, 3 * 256 + 9 + 1},
      {"factor 2, long length", 2, {144, 0x3F, 100, 2}, 63 + 100 + 3, 2 + 1},
      {"factor 3", 3, {144, 0xE1, 0xFF}, 1 + 3, 7 * 256 + 255 + 1},
      {"factor 3, long length", 3, {144, 0x5F, 1, 0}, 31 + 1 + 3, 2 * 256 + 1},
      {"factor 4", 4, {144, 0x35, 0x10}, 5 + 3, 3 * 256 + 16 + 1},
      {"factor 4, longest", 4, {144, 0xFF, 255, 255}, 15 + 255 + 3, 4096},
  };
  for (const TMatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 5000 filler bytes put even the farthest distance, 4096, inside real text.
    std::string expected = Filler(5000);
    std::vector<uint8_t> input = Bytes(expected);
    input.insert(input.end(), c.escape.begin(), c.escape.end());
    AppendMatch(expected, c.length, c.distance);
    // The 'z' after the match checks that literal decoding resumes correctly once the match ends.
    input.push_back('z');
    expected += 'z';
    const std::string out =
        Unreduce(Reduced(input), c.factor, static_cast<int32_t>(expected.size()));
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
  }
}

TEST(Unreduce, EscapeZeroIsALiteral144) {
  for (int factor = 1; factor <= 4; ++factor) {
    // Each 144, 0 pair yields a single 144, so the four bytes expected are exactly the size given.
    const std::string out = Unreduce(Reduced({'a', 144, 0, 'b', 144, 0}), factor, 4);
    EXPECT_EQ(out,
              "a\x90"
              "b\x90")
        << factor;
  }
}

TEST(Unreduce, MatchAtTheStartProducesZeros) {
  // Length 2 + 3 = 5 from distance 10, all before the start, gives five zeros; the 'x' makes six
  // bytes.
  const std::string out = Unreduce(Reduced({144, 0x02, 9, 'x'}), 4, 6);
  EXPECT_EQ(out, std::string(5, '\0') + "x");
}

// Once the window has been passed on, a match reaches back across its wrap.
TEST(Unreduce, MatchesAcrossTheWindowWrap) {
  std::string expected = Filler(16384 + 100);
  std::vector<uint8_t> input = Bytes(expected);
  input.insert(input.end(), {144, 0xFF, 200, 0xFF});  // factor 4: 273 bytes from 4096 back
  AppendMatch(expected, 15 + 200 + 3, 4096);
  input.insert(input.end(), {144, 0x13, 0x00});  // 6 bytes from 257 back
  AppendMatch(expected, 6, 257);
  const std::string out = Unreduce(Reduced(input), 4, static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(out == expected);
}

TEST(Unreduce, FollowerSetsCodeTheNextByte) {
  const std::map<uint8_t, std::string> followers = {
      {0, "t"},        // 1 follower: 1 index bit
      {'t', "he"},     // 2: 1 bit
      {'h', "eai"},    // 3: 2 bits
      {'e', " rnsd"},  // 5: 3 bits
      {' ', std::string("abcdefghijklmnopqrstuvwxyz") + "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!"},
  };
  const std::string text = "the theater then hid the hat; there 9 he saw!";
  const std::string out =
      Unreduce(Reduced(Bytes(text), followers), 2, static_cast<int32_t>(text.size()));
  EXPECT_EQ(out, text);
}

TEST(Unreduce, EndsAtTheUncompressedSize) {
  struct Case {
    const char* name;
    std::string stream;
    int32_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"size 0 reads the sets only", Reduced({'a', 'b'}), 0, ""},
      {"trailing input ignored", Reduced({'a', 'b', 'c', 'd'}), 2, "ab"},
      {"cut short: zero bits decode as zero bytes", Reduced({'a', 'b', 'c'}), 6,
       std::string("abc\0\0\0", 6)},
      {"state left open at the end is dropped", Reduced({'a', 144, 0x13}), 1, "a"},
  };
  for (const Case& c : cases) {
    TMemoryEntry entry(c.stream, c.size);
    UnreduceEntry(entry, 4);
    EXPECT_EQ(entry.output, c.expected) << c.name;
    // Each case hands its output on in exactly one flush, the size 0 case included.
    EXPECT_EQ(entry.flushes, 1) << c.name;
  }
}

TEST(Unreduce, MatchPastTheSizeIsWrittenWholeAndRefused) {
  std::vector<uint8_t> input = {'a', 'b', 144, 0x0F, 0x00};  // factor 4: 15 + 3 = 18 bytes, 1 back
  TMemoryEntry entry(Reduced(input), 5);
  EXPECT_THROW(UnreduceEntry(entry, 4), EBiggerThanUncompressed);
  // The two literals plus the 18 match bytes are all counted before the size check refuses them:
  // 20 against a size of 5.
  EXPECT_EQ(entry.OutputCount, 20);
}

}  // namespace
