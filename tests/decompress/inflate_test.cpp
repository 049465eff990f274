/*
 * Checks the inflate decoder against raw deflate streams from zlib and against hand-built streams
 * from TDeflateWriter, each decoded through a TMemoryEntry that counts flushes and compressed
 * bytes. Text, Noise and Patterns make sample data from fixed seeds, so every run sees the same
 * bytes. The Inflate helper decodes one entry and returns its output, flush count and undelivered
 * input. Bad data inside a block must stop the entry without throwing, writing or flushing
 * anything, while a cancelled disk change or a failing final flush must reach the caller.
 */
#include "unzip/decompress/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tests/decompress/deflate_writer.h"
#include "tests/decompress/memory_entry.h"
#include "tests/raw_deflate.h"
#include "unzip/unzip_errors.h"

namespace {

using testing_support::CrcOf;
using testing_support::RawDeflate;
using testing_support::TDeflateWriter;
using testing_support::TMemoryEntry;

std::string Text(size_t size) {
  static const char* words[] = {"entry ", "archive ", "the ",     "folder ", "password ",
                                "of ",    "decrypt ", "window\n", "a ",      "central directory ",
                                "zip "};
  // The seed is fixed, so a shorter Text is always a prefix of a longer one, and the modulus 11
  // matches the 11 words.
  std::mt19937 random(42);
  std::string s;
  while (s.size() < size) s += words[random() % 11];
  // Cuts the last word short so the length is exact.
  s.resize(size);
  return s;
}

std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// Short runs and repeats at every distance, so matches overlap their source.
std::string Patterns(size_t size) {
  std::mt19937 random(3);
  std::string s;
  while (s.size() < size) {
    // Periods 1 to 9, each repeated 0 to 299 times, give matches whose distance is shorter than
    // their length.
    const size_t period = 1 + random() % 9;
    const std::string unit = Noise(period, static_cast<unsigned>(random()));
    for (size_t n = random() % 300; n > 0; --n) s += unit;
    // Up to 19 noise bytes between runs keep the matches from merging.
    s += Noise(random() % 20, static_cast<unsigned>(random()));
  }
  s.resize(size);
  return s;
}

struct TInflated {
  std::string output;
  int flushes;
  // A copy of BytesToDeliver, which Reset sets to the compressed size; tests read it as input
  // never consumed.
  int64_t bytesLeft;
};

// 0x7FFFFFFF is the largest int32, so the size check in FlushOutput never fires unless a test
// passes a smaller size.
TInflated Inflate(const std::string& compressed, int chunk = kChunkSize,
                  int32_t size = 0x7FFFFFFF) {
  TMemoryEntry entry(compressed, size, chunk);
  InflateEntry(entry);
  return {entry.output, entry.flushes, entry.BytesToDeliver};
}

struct TSample {
  const char* name;
  std::string data;
};

std::vector<TSample> Samples() {
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"text 100k", Text(100000)},
      {"noise 70k", Noise(70000, 1)},
      {"patterns 300k", Patterns(300000)},
      {"zeros 200k", std::string(200000, '\0')},
  };
}

TEST(Inflate, RoundTripsZlibStreamsOfEveryBlockKind) {
  struct Setting {
    const char* name;
    int level;
    int strategy;
  };
  const Setting settings[] = {
      {"stored", 0, Z_DEFAULT_STRATEGY},
      {"fast", 1, Z_DEFAULT_STRATEGY},
      {"default", 6, Z_DEFAULT_STRATEGY},
      {"best", 9, Z_DEFAULT_STRATEGY},
      {"fixed", 6, Z_FIXED},
      {"huffman only", 6, Z_HUFFMAN_ONLY},
      {"rle", 6, Z_RLE},
  };
  for (const TSample& sample : Samples()) {
    for (const Setting& setting : settings) {
      SCOPED_TRACE(std::string(sample.name) + ", " + setting.name);
      const std::string compressed = RawDeflate(sample.data, setting.level, setting.strategy, 9);
      const TInflated result = Inflate(compressed);
      ASSERT_EQ(result.output.size(), sample.data.size());
      ASSERT_TRUE(result.output == sample.data);
      // One flush per full 32768-byte window plus the final one: 200000 zeros give 6 + 1 = 7, and
      // the empty sample still gives 1 because FlushOutput counts before returning on zero bytes.
      EXPECT_EQ(result.flushes, static_cast<int>(sample.data.size() / 32768) + 1);
    }
  }
}

// The input arrives in refills of any size; decoding must not depend on
// where a refill boundary falls inside a code.
TEST(Inflate, RefillBoundariesAnywhere) {
  const std::string data = Patterns(120000) + Text(50000);
  for (int level : {1, 9}) {
    const std::string compressed = RawDeflate(data, level, Z_DEFAULT_STRATEGY, 9);
    // Chunks of 1 to 17 bytes put a refill boundary inside most codes, and 4099 does not divide
    // the 32768-byte window.
    for (int chunk : {1, 2, 3, 7, 8, 9, 15, 16, 17, 100, 4099}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", chunk " + std::to_string(chunk));
      const TInflated result = Inflate(compressed, chunk);
      ASSERT_TRUE(result.output == data);
    }
  }
}

TEST(Inflate, DataAfterTheLastBlockIsNotRead) {
  const std::string data = Text(5000);
  const std::string trailer(100, '\xEE');
  for (int level : {0, 6}) {
    const TInflated result = Inflate(RawDeflate(data, level, Z_DEFAULT_STRATEGY, 9) + trailer);
    EXPECT_TRUE(result.output == data) << level;
    // At most the bits of the end code's last lookup may come from the trailer.
    EXPECT_GE(result.bytesLeft, 98) << level;
  }
}

// Hand-built streams for what zlib never writes, and the stops on bad data.
struct TStreamCase {
  const char* name;
  std::string stream;
  std::string expected;  // output when the entry decodes
  bool stops;            // bad data: nothing further written, no final flush
};

std::vector<TStreamCase> HandBuiltStreams() {
  std::vector<TStreamCase> cases;
  auto add = [&](const char* name, const TDeflateWriter& w, std::string expected, bool stops) {
    cases.push_back({name, w.Bytes(), std::move(expected), stops});
  };
  {
    TDeflateWriter w;
    w.FixedBlock(true);
    w.EndOfBlock();
    add("empty fixed block", w, "", false);
  }
  {
    TDeflateWriter w;
    w.FixedBlock(true);
    w.Literal('a');
    w.Match(258, 1);
    w.EndOfBlock();
    // One 'a' and then 258 bytes copied from distance 1 give 259 'a's.
    add("length beyond distance repeats", w, std::string(259, 'a'), false);
  }
  {
    TDeflateWriter w;
    w.FixedBlock(true);
    w.Literals("abc");
    w.Match(10, 3);
    w.Match(4, 2);
    w.EndOfBlock();
    // Length 10 at distance 3 gives "abcabcabca", then length 4 at distance 2 copies "ca" twice:
    // 13 + 4 = 17 bytes.
    add("overlapping matches", w, "abcabcabcabcacaca", false);
  }
  {
    TDeflateWriter w;
    w.StoredBlock(false, "");
    w.StoredBlock(false, "stored ");
    w.FixedBlock(true);
    w.Literals("then fixed");
    w.EndOfBlock();
    add("empty and short stored blocks", w, "stored then fixed", false);
  }
  {
    TDeflateWriter w;
    w.BlockHeader(true, 0);
    w.bits.AlignToByte();
    w.bits.Put(5, 16);
    // 0xFFFA is the complement of 5, so flipping its low bit makes the check fail.
    w.bits.Put(0xFFFA ^ 1, 16);  // not the complement
    w.bits.Put(0x61616161, 32);
    add("stored length check fails", w, "", true);
  }
  {
    TDeflateWriter w;
    w.FixedBlock(false);
    w.Literals("ok");
    w.EndOfBlock();
    w.BlockHeader(true, 3);
    // "ok" is decoded but never flushed, because the entry stops before any flush, so the expected
    // output is empty.
    add("block type 3", w, "", true);
  }
  {
    TDeflateWriter w;
    w.FixedBlock(true);
    w.Literals("xy");
    // Fixed codes give 286 and 287 a pattern, but neither is a valid symbol.
    w.Symbol(286);
    add("literal/length code 286", w, "", true);
  }
  {
    TDeflateWriter w;
    w.FixedBlock(true);
    w.Literals("xy");
    w.Symbol(287);
    add("literal/length code 287", w, "", true);
  }
  for (int code : {30, 31}) {
    TDeflateWriter w;
    w.FixedBlock(true);
    w.Literals("xy");
    w.Symbol(257);
    // The fixed distance code is 5 bits wide, so 30 and 31 can be written but name no distance.
    w.DistanceSymbol(code);
    add(code == 30 ? "distance code 30" : "distance code 31", w, "", true);
  }
  {
    TDeflateWriter w;
    w.DynamicHeader(true, 287, 1, {});
    // HLIT may be at most 286.
    add("HLIT 287", w, "", true);
  }
  {
    TDeflateWriter w;
    w.DynamicHeader(true, 257, 31, {});
    // HDIST may be at most 30.
    add("HDIST 31", w, "", true);
  }
  return cases;
}

std::vector<int> LiteralLengths() {
  // Four 2-bit codes for 'a', 'b', 'c' and 256 fill the code exactly: 4 x 1/4 = 1.
  std::vector<int> lit(257, 0);
  lit['a'] = 2;
  lit['b'] = 2;
  lit['c'] = 2;
  lit[256] = 2;
  return lit;
}

std::vector<TStreamCase> HandBuiltDynamicStreams() {
  std::vector<TStreamCase> cases;
  auto add = [&](const char* name, const TDeflateWriter& w, std::string expected, bool stops) {
    cases.push_back({name, w.Bytes(), std::move(expected), stops});
  };
  std::vector<int> lit = LiteralLengths();
  lit.push_back(0);
  lit[257] = 3;  // length 3
  // 'a', 'b' and 256 at 2 bits use 3/4, and 'c' and 257 at 3 bits use the other 1/4, so the code
  // stays complete.
  lit['c'] = 3;
  {
    TDeflateWriter w;
    w.DynamicBlock(true, lit, {0, 1});  // distance 2 has the only, 1-bit code
    w.Literals("ab");
    w.Match(3, 2);
    w.EndOfBlock();
    // "ab", then length 3 from distance 2 copies "aba".
    add("single one-bit distance code", w, "ababa", false);
  }
  {
    TDeflateWriter w;
    w.DynamicBlock(true, LiteralLengths(), {0});
    w.Literals("abcab");
    w.EndOfBlock();
    add("no distance codes, literals only", w, "abcab", false);
  }
  {
    TDeflateWriter w;
    w.DynamicBlock(true, lit, {0});
    w.Literals("ab");
    w.Symbol(257);
    // The length code has no distance code to follow it.
    add("no distance codes, a length code", w, "", true);
  }
  {
    std::vector<int> incomplete = LiteralLengths();
    incomplete['c'] = 3;  // one 3-bit pattern left over
    TDeflateWriter w;
    w.DynamicBlock(true, incomplete, {1, 1});
    // 3/4 + 1/8 leaves 1/8 of the code space unused.
    add("incomplete literal/length code", w, "", true);
  }
  {
    TDeflateWriter w;
    w.DynamicBlock(true, LiteralLengths(), {2, 2, 2});
    // Three 2-bit codes use 3/4; unlike the single 1-bit code above, this stops the entry.
    add("incomplete distance code", w, "", true);
  }
  {
    TDeflateWriter w;
    w.DynamicBlock(true, LiteralLengths(), {1, 1, 1});
    // Three 1-bit codes need 3/2 of the code space.
    add("over-subscribed distance code", w, "", true);
  }
  {
    // 16 first repeats a length of 0 six times; 'a' 'b' 'c' and 256 get 2
    // bits, the one distance code 1 bit: 6 + 91 + 3 + 138 + 18 + 1 + 1 = 258.
    const std::vector<int> cl = {16, 3, 18, 80, 2, 2, 2, 18, 127, 18, 7, 2, 1};
    TDeflateWriter w;
    w.DynamicHeader(true, 257, 1, cl);
    w.UseCodes(LiteralLengths(), {1});
    w.Literals("cab");
    w.EndOfBlock();
    add("repeat code 16 before any length repeats 0", w, "cab", false);
  }
  {
    TDeflateWriter w;
    w.DynamicHeader(true, 257, 1, {18, 127, 18, 127, 17, 7});  // 138 + 138 + 10 > 258
    add("repeat past the end of the lengths", w, "", true);
  }
  return cases;
}

void RunStreamCases(const std::vector<TStreamCase>& cases) {
  for (const TStreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Default size and chunk, so only the stream itself can stop the decode.
    TMemoryEntry entry(c.stream);
    ASSERT_NO_THROW(InflateEntry(entry));
    if (c.stops) {
      EXPECT_EQ(entry.flushes, 0);
      EXPECT_EQ(entry.output, "");
    } else {
      EXPECT_EQ(entry.flushes, 1);
      EXPECT_EQ(entry.output, c.expected);
    }
  }
}

TEST(Inflate, HandBuiltStreamsAndBadData) { RunStreamCases(HandBuiltStreams()); }

TEST(Inflate, DynamicBlockCodesAndTheirFaults) { RunStreamCases(HandBuiltDynamicStreams()); }

TEST(Inflate, CodeLengthCodeWithoutAnyLengthStops) {
  TDeflateWriter w;
  w.BlockHeader(true, 2);
  w.bits.Put(0, 5);
  w.bits.Put(0, 5);
  // HLIT 0 and HDIST 0 ask for 257 and 1 lengths, and HCLEN 0 for four code-length lengths of 3
  // bits each.
  w.bits.Put(0, 4);   // four code-length lengths follow
  w.bits.Put(0, 12);  // all zero
  // Padding so that running out of input is not what stops the entry.
  w.bits.Put(0xFFFF, 16);
  TMemoryEntry entry(w.Bytes());
  ASSERT_NO_THROW(InflateEntry(entry));
  // With no code-length code, no lengths can be read, so nothing is flushed.
  EXPECT_EQ(entry.flushes, 0);
}

// A distance may reach back before the entry's first byte: it reads what the
// window holds there, bytes of the previous entry of the same operation.
TEST(Inflate, DistanceReachesIntoThePreviousEntrysWindow) {
  TDeflateWriter first;
  first.FixedBlock(true);
  first.Literals("0123456789");
  first.EndOfBlock();
  TMemoryEntry entry(first.Bytes());
  InflateEntry(entry);
  ASSERT_EQ(entry.output, "0123456789");

  TDeflateWriter second;
  second.FixedBlock(true);
  second.Literals("ab");
  second.Match(4, 32768);  // from the current position: the first entry's "2345"
  second.Match(3, 10);     // from window offset 32764, which no entry has written
  second.EndOfBlock();
  // Reset keeps WorkArea, which holds the history window, and each entry writes from window offset
  // 0: "ab" goes to offsets 0 and 1 and the match starts at offset 2.
  entry.Reset(second.Bytes(), 0x7FFFFFFF);
  InflateEntry(entry);
  // TMemoryEntry fills WorkArea with 0xA5 when the operation starts.
  EXPECT_EQ(entry.output, std::string("ab2345") + std::string(3, '\xA5'));
}

TEST(Inflate, FailuresInsideABlockStopTheEntryQuietly) {
  const std::string data = Text(100000);
  const std::string compressed = RawDeflate(data, 6, Z_DEFAULT_STRATEGY, 9);
  {
    TMemoryEntry entry(compressed, 0x7FFFFFFF, 1000);
    // Refill index 3 is the fourth 1000-byte refill, well inside the first block.
    entry.onRefill = [](int refill) {
      if (refill == 3) throw EFatalUnzipError();
    };
    ASSERT_NO_THROW(InflateEntry(entry));
    EXPECT_LT(entry.output.size(), data.size());
  }
  {
    TMemoryEntry entry(compressed, 50000);  // the size check fails at the second flush
    ASSERT_NO_THROW(InflateEntry(entry));
    // The first flush of 32768 bytes passes; the second would reach 65536 > 50000 and throws
    // inside the block, which the decoder catches.
    EXPECT_EQ(entry.output, data.substr(0, 32768));
  }
}

TEST(Inflate, CancelledDiskChangeReachesTheCaller) {
  const std::string compressed = RawDeflate(Text(100000), 6, Z_DEFAULT_STRATEGY, 9);
  TMemoryEntry entry(compressed, 0x7FFFFFFF, 1000);
  entry.onRefill = [](int refill) {
    // Index 5 is the sixth refill; unlike EFatalUnzipError, this exception passes through.
    if (refill == 5) throw EUserCanceled("User canceled loading new disk.");
  };
  EXPECT_THROW(InflateEntry(entry), EUserCanceled);
}

TEST(Inflate, FailureOfTheFinalFlushReachesTheCaller) {
  const std::string data = Text(1000);
  // 1000 bytes fit in one window, so the only flush is the final one, and 1000 > 999 makes it
  // throw.
  TMemoryEntry entry(RawDeflate(data, 6, Z_DEFAULT_STRATEGY, 9), 999);
  EXPECT_THROW(InflateEntry(entry), EBiggerThanUncompressed);
}

TEST(Inflate, TruncatedStreamsStopWithoutFailing) {
  const std::string data = Patterns(80000);
  const std::string compressed = RawDeflate(data, 6, Z_DEFAULT_STRATEGY, 9);
  for (size_t keep :
       {size_t{0}, size_t{1}, size_t{10}, compressed.size() / 2, compressed.size() - 1}) {
    SCOPED_TRACE(keep);
    // The size is the true size, so the size check never stops a truncated stream; only running
    // out of input can.
    TMemoryEntry entry(compressed.substr(0, keep), static_cast<int32_t>(data.size()));
    ASSERT_NO_THROW(InflateEntry(entry));
    // The CRC only differs if output is missing, so it shows the decoder stopped early rather than
    // making up data.
    EXPECT_NE(entry.Crc(), CrcOf(data));
  }
}

}  // namespace
