/*
 * Writes imploded streams bit by bit with TImplodeWriter, builds the expected output with
 * AppendMatch, and compares it with what ExplodeEntry produces for the 4K and 8K dictionaries with
 * two or three trees. Further tests cover matches that reach before the entry's first byte or
 * across the window's wrap, distance trees read at both lookup widths, size overruns, and tree
 * descriptions that are cut short, too long or describe bad codes.
 */
#include "unzip/decompress/explode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"
#include "unzip/unzip_errors.h"

namespace {

using testing_support::CanonicalCodes;
using testing_support::TBitWriter;
using testing_support::TMemoryEntry;

// Tree descriptions as imploding tools send them: runs of equal lengths.
std::string TreeDescription(const std::vector<int>& lengths) {
  // Each run byte holds the run's count minus 1 in its high nibble and the length minus 1 in its
  // low one, so a run covers at most 16 symbols. A leading byte gives the number of runs minus 1,
  // so 64 lengths of 6 become 03 followed by four F5 bytes.
  std::vector<uint8_t> runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t n = 1;
    while (i + n < lengths.size() && n < 16 && lengths[i + n] == lengths[i]) ++n;
    runs.push_back(static_cast<uint8_t>((n - 1) << 4 | (lengths[i] - 1)));
    i += n;
  }
  std::string s(1, static_cast<char>(runs.size() - 1));
  s.append(runs.begin(), runs.end());
  return s;
}

// Writes an imploded stream. The trees' codes go out inverted, which is
// what the decoder's complemented lookups undo.
class TImplodeWriter {
 public:
  // The header holds the literal tree only when the flag asks for it, then the length and distance
  // trees. Each tree is 64 lengths of 6 unless a distance list is given.
  TImplodeWriter(uint16_t flags, std::vector<int> distanceLengths = std::vector<int>(64, 6))
      : flags_(flags), dist_(std::move(distanceLengths)) {
    if (LiteralTree()) header_ += TreeDescription(lit_);
    header_ += TreeDescription(len_);
    header_ += TreeDescription(dist_);
  }

  bool LiteralTree() const { return (flags_ & kImplodeLiteralTree) != 0; }
  // Low distance bits go out raw, 7 of them with the 8K dictionary and 6 with the 4K one. Match
  // lengths start at 3 with a literal tree and at 2 without.
  int LowBits() const { return (flags_ & kImplode8KDictionary) != 0 ? 7 : 6; }
  int MinLength() const { return LiteralTree() ? 3 : 2; }

  void Literal(uint8_t b) {
    // A set bit announces a literal, sent through the literal tree when there is one and as 8 raw
    // bits otherwise.
    bits.Put(1, 1);
    if (LiteralTree())
      PutInverted(CanonicalCodes(lit_)[b], lit_[b]);
    else
      bits.Put(b, 8);
  }
  void Literals(const std::string& s) {
    for (char c : s) Literal(static_cast<uint8_t>(c));
  }

  void Match(int length, int distance) {
    // A clear bit announces a match. With the 4K dictionary, distance 100 sends 99 & 63 = 35 raw,
    // then distance code 99 >> 6 = 1 through its tree.
    bits.Put(0, 1);
    bits.Put(static_cast<uint32_t>((distance - 1) & ((1 << LowBits()) - 1)), LowBits());
    const int dcode = (distance - 1) >> LowBits();
    PutInverted(CanonicalCodes(dist_)[static_cast<size_t>(dcode)],
                dist_[static_cast<size_t>(dcode)]);
    // Length codes stop at 63, and code 63 is followed by an 8-bit excess, so lengths up to
    // MinLength + 63 + 255 fit.
    const int lcode = std::min(length - MinLength(), 63);
    PutInverted(CanonicalCodes(len_)[static_cast<size_t>(lcode)], len_[static_cast<size_t>(lcode)]);
    if (lcode == 63) bits.Put(static_cast<uint32_t>(length - MinLength() - 63), 8);
  }

  void PutInverted(uint32_t code, int length) {
    // Only the code's own bits are complemented: code 001 of length 3 goes out as 110.
    bits.PutCode(~code & ((1u << length) - 1), length);
  }

  std::string Bytes() const { return header_ + bits.Bytes(); }

  std::string header_;
  TBitWriter bits;

 private:
  uint16_t flags_;
  std::vector<int> lit_ = std::vector<int>(256, 8);
  std::vector<int> len_ = std::vector<int>(64, 6);
  std::vector<int> dist_;
};

const uint16_t kVariants[] = {0, kImplode8KDictionary, kImplodeLiteralTree,
                              kImplode8KDictionary | kImplodeLiteralTree};

std::string VariantName(uint16_t flags) {
  return std::string((flags & kImplode8KDictionary) ? "8K" : "4K") +
         ((flags & kImplodeLiteralTree) ? ", 3 trees" : ", 2 trees");
}

std::string Filler(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

// Copying one byte at a time makes overlapping matches repeat, and positions before the output's
// start read as zero bytes, as ExplodeEntry must also give.
void AppendMatch(std::string& out, size_t length, size_t distance) {
  for (size_t i = 0; i < length; ++i)
    out += out.size() >= distance ? out[out.size() - distance] : '\0';
}

struct TExploded {
  std::string output;
  int flushes;
};

TExploded Explode(const std::string& stream, uint16_t flags, int32_t size) {
  TMemoryEntry entry(stream, size);
  ExplodeEntry(entry, flags);
  return {entry.output, entry.flushes};
}

TEST(Explode, LiteralsAndMatchesInEveryVariant) {
  for (uint16_t flags : kVariants) {
    SCOPED_TRACE(VariantName(flags));
    TImplodeWriter w(flags);
    // The longest distance sets every low bit and distance code 63 in both dictionaries: 4095
    // splits into 63 and 63 with 6 low bits, and 8191 into 127 and 63 with 7.
    const int longest = (flags & kImplode8KDictionary) ? 8192 : 4096;
    const int minLength = w.MinLength();
    std::string expected = Filler(9000);
    w.Literals(expected);
    struct Match {
      int length, distance;
    };
    const Match matches[] = {
        {minLength, 1},             // shortest
        {minLength + 62, 2},        // longest without the extra byte
        {minLength + 63, 100},      // code 63, extra byte 0
        {minLength + 63 + 255, 1},  // code 63 with 255: 320 or 321
        {minLength + 10, longest},  // largest distance: low bits and code all ones
        {minLength + 10, longest - 1},
        {40, 64 + 1},
        {40, 128 + 1},
    };
    for (const Match& m : matches) {
      w.Match(m.length, m.distance);
      AppendMatch(expected, static_cast<size_t>(m.length), static_cast<size_t>(m.distance));
    }
    w.Literals("end");
    expected += "end";
    const TExploded result = Explode(w.Bytes(), flags, static_cast<int32_t>(expected.size()));
    ASSERT_EQ(result.output.size(), expected.size());
    EXPECT_TRUE(result.output == expected);
  }
}

TEST(Explode, LengthCode63With255) {
  for (uint16_t flags : {uint16_t{0}, kImplodeLiteralTree}) {
    TImplodeWriter w(flags);
    w.Literal('r');
    w.Match(w.MinLength() + 63 + 255, 1);
    // The length is 2 + 63 + 255 without the literal tree and 3 + 63 + 255 with it.
    const size_t expectedLength = (flags & kImplodeLiteralTree) ? 321 : 320;
    const TExploded result = Explode(w.Bytes(), flags, static_cast<int32_t>(1 + expectedLength));
    EXPECT_EQ(result.output, std::string(1 + expectedLength, 'r')) << VariantName(flags);
  }
}

// Before the window has been passed on, a source before the entry's first
// byte reads as zeros, whatever the window held from an earlier entry.
TEST(Explode, MatchBeforeTheFirstByteProducesZeros) {
  for (uint16_t flags : kVariants) {
    TImplodeWriter w(flags);
    // Match(10, 50) has no earlier bytes, so it gives ten zeros. Match(5, 3) after "ab" starts at
    // the last zero and copies zero, a, b, then its own first two bytes again.
    w.Match(10, 50);
    w.Literals("ab");
    w.Match(5, 3);
    TMemoryEntry entry(w.Bytes(), 17);
    for (int i = 0; i < 32768; ++i) entry.WorkArea[i] = 'W';
    ExplodeEntry(entry, flags);
    EXPECT_EQ(entry.output, std::string(10, '\0') + "ab" + std::string("\0ab\0a", 5))
        << VariantName(flags);
  }
}

// Past the first pass of the window, far references read the window itself.
TEST(Explode, MatchesAcrossTheWindowWrap) {
  for (uint16_t flags : {uint16_t{0}, kImplode8KDictionary}) {
    TImplodeWriter w(flags);
    // 32798 bytes pass the 32768-byte window once, so one flush comes at the wrap and one at the
    // end.
    std::string expected = Filler(32768 + 30);
    w.Literals(expected);
    w.Match(200, (flags & kImplode8KDictionary) ? 8000 : 4000);
    AppendMatch(expected, 200, (flags & kImplode8KDictionary) ? 8000 : 4000);
    const TExploded result = Explode(w.Bytes(), flags, static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(result.output == expected) << VariantName(flags);
    EXPECT_EQ(result.flushes, 2);
  }
}

// Above 200000 compressed bytes the distance table is looked up 8 bits at a
// time; a distance tree with codes up to 10 bits must decode the same both ways.
TEST(Explode, LongDistanceCodesWithBothLookupWidths) {
  // 1/2 + 1/4 + 1/8 + 1/16 + 4/512 + 56/1024 make a complete code whose longest codes are 10 bits.
  std::vector<int> skewed = {1, 2, 3, 4, 9, 9, 9, 9};
  skewed.resize(64, 10);
  // At 9 bits per literal, 190000 literals make about 214000 stream bytes, past the 200000 mark,
  // while 1000 stay far below it.
  for (size_t literals : {size_t{1000}, size_t{190000}}) {
    TImplodeWriter w(kImplode8KDictionary, skewed);
    std::string expected = Filler(literals);
    w.Literals(expected);
    for (int code : {0, 1, 2, 3, 4, 7, 8, 30, 63}) {
      // Because code % 100 stays below 128, (distance - 1) >> 7 gives back code. Distances beyond
      // the literals written so far are skipped.
      const int distance = code * 128 + 1 + code % 100;
      if (static_cast<size_t>(distance) > expected.size()) continue;
      w.Match(20, distance);
      AppendMatch(expected, 20, static_cast<size_t>(distance));
    }
    const std::string stream = w.Bytes();
    SCOPED_TRACE(stream.size());
    const TExploded result =
        Explode(stream, kImplode8KDictionary, static_cast<int32_t>(expected.size()));
    EXPECT_TRUE(result.output == expected);
  }
}

TEST(Explode, SizeZeroReadsTheTreesAndFlushesNothing) {
  TImplodeWriter w(kImplodeLiteralTree);
  const TExploded result = Explode(w.Bytes(), kImplodeLiteralTree, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.flushes, 1);
}

TEST(Explode, LastMatchOvershootingTheSizeIsWrittenWhole) {
  TImplodeWriter w(0);
  w.Literal('a');
  w.Match(30, 1);
  // 'a' plus a 30-byte match is 31 bytes against a size of 10. The match is finished before
  // EBiggerThanUncompressed is thrown.
  TMemoryEntry entry(w.Bytes(), 10);
  EXPECT_THROW(ExplodeEntry(entry, 0), EBiggerThanUncompressed);
  EXPECT_EQ(entry.OutputCount, 31);
}

TEST(Explode, TreeRunsMustCoverTheSymbolsExactly) {
  struct Case {
    const char* name;
    std::string description;
    int result;
  };
  const std::string sixtyFour = TreeDescription(std::vector<int>(64, 6));
  // The cut-short case relies on reads past the end repeating the last byte, which supplies the
  // runs it lacks.
  const Case cases[] = {
      {"64 of 64", sixtyFour, 0},
      {"65 for 64 fails at the run that passes", std::string("\x04\xF5\xF5\xF5\xF5\x05", 6), 4},
      {"63 for 64 fails after the last run", std::string("\x03\xF5\xF5\xF5\xE5", 5), 4},
      {"cut short repeats the last byte", std::string("\x03\xF5", 2), 0},
  };
  for (const Case& c : cases) {
    TMemoryEntry entry(c.description);
    uint8_t lengths[64] = {};
    EXPECT_EQ(ReadTreeLengths(entry, lengths, 64), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(lengths[63], 6) << c.name;
    }
  }
}

TEST(Explode, BadTreesEndTheEntryWithNothingWritten) {
  const std::string good = TreeDescription(std::vector<int>(64, 6));
  std::vector<int> incomplete(64, 7);
  std::vector<int> oversubscribed(64, 5);
  // With flags 0 only the length and distance trees are read. 64 lengths of 7 fill half the
  // patterns, and 64 lengths of 5 would need twice them all.
  const std::string cases[][2] = {
      {"incomplete length tree", TreeDescription(incomplete) + good},
      {"over-subscribed distance tree", good + TreeDescription(oversubscribed)},
      {"runs past 64", std::string("\x04\xF5\xF5\xF5\xF5\x05", 6) + good},
  };
  for (const auto& c : cases) {
    // The trailing 0xFF bytes would decode as data if the trees were accepted; a bad tree must end
    // the entry with no output and no flush.
    const TExploded result = Explode(c[1] + std::string(100, '\xFF'), 0, 50);
    EXPECT_EQ(result.flushes, 0) << c[0];
    EXPECT_EQ(result.output, "") << c[0];
  }
}

}  // namespace
