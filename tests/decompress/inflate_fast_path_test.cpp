// Inflate decodes from a full input buffer through its fast path and from a
// trickle of input byte by byte; fed one byte per refill it never takes the
// fast path. Both must leave the same trace on good and on damaged data: the
// same bytes passed on, the same flushes, the same history window for the
// next entry, and the same input consumed, except that on an invalid code the
// byte-wise path has fetched the bytes of its whole lookup first (at most two
// more; the entry stops there either way).

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"
#include "tests/raw_deflate.h"
#include "unzip/decompress/inflate.h"
#include "unzip/unzip_errors.h"

namespace {

using testing_support::RawDeflate;
using testing_support::TMemoryEntry;

struct TTrace {
  std::string output;
  int flushes = 0;
  int32_t bytesToDeliver = 0;
  uint16_t lastInputByte = 0;
  bool tooBig = false;
  std::string window;
};

TTrace Inflate(const std::string& compressed, int chunk, int32_t size) {
  TMemoryEntry entry(compressed, size, chunk);
  TTrace trace;
  try {
    InflateEntry(entry);
  } catch (const EBiggerThanUncompressed&) {
    trace.tooBig = true;
  }
  trace.output = entry.output;
  trace.flushes = entry.flushes;
  trace.bytesToDeliver = entry.BytesToDeliver;
  trace.lastInputByte = entry.LastInputByte;
  trace.window.assign(reinterpret_cast<const char*>(entry.WorkArea), 32768);
  return trace;
}

void ExpectSameTrace(const std::string& compressed, int32_t size, const std::string& what,
                     bool damaged) {
  const TTrace fast = Inflate(compressed, kChunkSize, size);
  const TTrace byteWise = Inflate(compressed, 1, size);
  ASSERT_EQ(fast.output.size(), byteWise.output.size()) << what;
  ASSERT_TRUE(fast.output == byteWise.output) << what;
  ASSERT_EQ(fast.flushes, byteWise.flushes) << what;
  ASSERT_EQ(fast.tooBig, byteWise.tooBig) << what;
  ASSERT_TRUE(fast.window == byteWise.window) << what;
  if (!damaged) {
    ASSERT_EQ(fast.bytesToDeliver, byteWise.bytesToDeliver) << what;
    ASSERT_EQ(fast.lastInputByte, byteWise.lastInputByte) << what;
    return;
  }
  ASSERT_GE(fast.bytesToDeliver, byteWise.bytesToDeliver) << what;
  ASSERT_LE(fast.bytesToDeliver, byteWise.bytesToDeliver + 2) << what;
}

// Bytes drawn so that some are rare enough for 13- to 15-bit literal codes,
// which the fast path decodes through its sub-tables.
std::string SkewedBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::geometric_distribution<int> pick(0.08);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(std::min(pick(random), 255));
  return s;
}

// Runs at every distance from 1 to 40 and lengths up to 258, with literals
// between, so that every copy shape meets the window's end somewhere.
std::string Repeats(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    const size_t distance = 1 + random() % 40;
    s += SkewedBytes(distance + random() % 5, static_cast<unsigned>(random()));
    const size_t length = 3 + random() % 256;
    for (size_t i = 0; i < length; ++i) s += s[s.size() - distance];
  }
  s.resize(size);
  return s;
}

struct TStream {
  std::string name;
  std::string data;
  std::string compressed;
};

std::vector<TStream> Streams() {
  std::vector<TStream> streams;
  auto add = [&](std::string name, std::string data, int level, int strategy) {
    std::string compressed = RawDeflate(data, level, strategy, 9);
    streams.push_back({std::move(name), std::move(data), std::move(compressed)});
  };
  add("skewed, huffman only", SkewedBytes(150000, 1), 6, Z_HUFFMAN_ONLY);
  add("skewed, default", SkewedBytes(150000, 2), 6, Z_DEFAULT_STRATEGY);
  add("repeats, best", Repeats(200000, 3), 9, Z_DEFAULT_STRATEGY);
  add("repeats, fixed codes", Repeats(100000, 4), 6, Z_FIXED);
  add("repeats, fast", Repeats(100000, 5), 1, Z_DEFAULT_STRATEGY);
  return streams;
}

TEST(InflateFastPath, GoodStreamsDecodeAsByteByByte) {
  for (const TStream& stream : Streams()) {
    const TTrace fast = Inflate(stream.compressed, kChunkSize, 0x7FFFFFFF);
    ASSERT_TRUE(fast.output == stream.data) << stream.name;
    EXPECT_EQ(fast.bytesToDeliver, 0) << stream.name;
    ExpectSameTrace(stream.compressed, 0x7FFFFFFF, stream.name, false);
  }
}

// Flipped bytes make invalid codes, impossible distances and wrong lengths
// inside the part the fast path decodes; a cut stream makes the input run out.
TEST(InflateFastPath, DamagedStreamsStopAsByteByByte) {
  std::mt19937 random(77);
  for (const TStream& stream : Streams()) {
    for (int round = 0; round < 40; ++round) {
      std::string damaged = stream.compressed;
      for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips)
        damaged[random() % damaged.size()] = static_cast<char>(random());
      if (round % 4 == 3) damaged.resize(random() % damaged.size());
      // A cut stream repeats its last byte for ever; the size check ends it.
      const auto size = static_cast<int32_t>(stream.data.size() + (round % 2) * 70000);
      ExpectSameTrace(damaged, size, stream.name + ", round " + std::to_string(round), true);
    }
  }
}

}  // namespace
