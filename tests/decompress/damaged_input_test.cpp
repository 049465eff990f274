// Damaged data must only ever stop a decoder: no crash, no endless loop, no
// failure of its own. The only failure that may reach the caller is the
// output's size check (and, for inflate, only from its final flush).

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"
#include "tests/decompress/zip_local_entry.h"
#include "tests/raw_deflate.h"
#include "tests/test_support.h"
#include "unzip/decompress/explode.h"
#include "unzip/decompress/inflate.h"
#include "unzip/decompress/unreduce.h"
#include "unzip/decompress/unshrink.h"
#include "unzip/unzip_errors.h"

namespace {

using testing_support::RawDeflate;
using testing_support::ReadFile;
using testing_support::ReadLocalEntries;
using testing_support::SharedFixture;
using testing_support::TMemoryEntry;

struct TDecoderCase {
  const char* name;
  std::string archive;  // a legacy fixture whose first entry is the seed
  std::function<void(TEntryData&)> decode;
};

// Byte flips, truncations and random tails of a valid stream.
std::string Damage(const std::string& good, std::mt19937& random) {
  std::string s = good;
  switch (random() % 3) {
    case 0:
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
        s[random() % s.size()] = static_cast<char>(random());
      break;
    case 1:
      s.resize(random() % s.size());
      break;
    default:
      s.resize(random() % s.size());
      for (size_t n = random() % 64; n > 0; --n) s += static_cast<char>(random());
  }
  return s;
}

TEST(DamagedInput, DecodersOnlyStop) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  const TDecoderCase cases[] = {
      {"unshrink", "legacy/shrunk.zip", [](TEntryData& e) { UnshrinkEntry(e); }},
      {"unreduce", "legacy/reduced-factor4.zip", [](TEntryData& e) { UnreduceEntry(e, 4); }},
      {"explode 8K 3 trees", "legacy/imploded-8k-3trees.zip",
       [](TEntryData& e) { ExplodeEntry(e, kImplode8KDictionary | kImplodeLiteralTree); }},
      {"explode 4K 2 trees", "legacy/imploded-4k-2trees.zip",
       [](TEntryData& e) { ExplodeEntry(e, 0); }},
  };
  std::mt19937 random(2026);
  for (const TDecoderCase& c : cases) {
    const auto entry0 = ReadLocalEntries(ReadFile(SharedFixture(c.archive))).at(0);
    TMemoryEntry entry("", 0);
    for (int round = 0; round < 300; ++round) {
      const auto size = static_cast<int32_t>(entry0.uncompressedSize);
      entry.Reset(Damage(entry0.data, random), size);
      try {
        c.decode(entry);
      } catch (const EBiggerThanUncompressed&) {
      }
      ASSERT_LE(entry.output.size(), static_cast<size_t>(size)) << c.name << " round " << round;
    }
  }
}

TEST(DamagedInput, InflateAbsorbsEverythingButTheFinalSizeCheck) {
  std::mt19937 random(7);
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "word" + std::to_string(random() % 300) + ' ';
  const int32_t size = static_cast<int32_t>(text.size());
  const std::string seeds[] = {RawDeflate(text, 0, Z_DEFAULT_STRATEGY),
                               RawDeflate(text, 6, Z_FIXED),
                               RawDeflate(text, 6, Z_DEFAULT_STRATEGY)};
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 300; ++round) {
      // Refills of any size, so the fast path meets damage as well.
      TMemoryEntry entry(Damage(seed, random), size, 1 + static_cast<int>(random() % 4000));
      try {
        InflateEntry(entry);
      } catch (const EBiggerThanUncompressed&) {
      }
      ASSERT_LE(entry.output.size(), text.size()) << round;
    }
  }
}

}  // namespace
