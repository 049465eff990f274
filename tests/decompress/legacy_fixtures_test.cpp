// Archives written by DOS-era tools: every entry must decode to its stored CRC.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/decompress/memory_entry.h"
#include "tests/decompress/zip_local_entry.h"
#include "tests/test_support.h"
#include "unzip/decompress/explode.h"
#include "unzip/decompress/inflate.h"
#include "unzip/decompress/unreduce.h"
#include "unzip/decompress/unshrink.h"

namespace {

using testing_support::ReadFile;
using testing_support::ReadLocalEntries;
using testing_support::SharedFixture;
using testing_support::TLocalEntry;
using testing_support::TMemoryEntry;

void Decode(TMemoryEntry& entry, const TLocalEntry& e) {
  switch (e.method) {
    case 1:
      UnshrinkEntry(entry);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      UnreduceEntry(entry, e.method - 1);
      break;
    case 6:
      ExplodeEntry(entry, e.flags);
      break;
    case 8:
      InflateEntry(entry);
      break;
    default:
      FAIL() << "no decoder for method " << e.method;
  }
}

std::vector<std::string> LegacyArchives() {
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(SharedFixture("legacy")))
    if (f.path().extension() == ".zip") names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What Info-ZIP's unzip makes of the entry, or nothing when it is missing or
// does not know the method.
std::string UnzipOracle(const std::string& archive, const std::string& name) {
  if (!std::filesystem::exists("/usr/bin/unzip")) return {};
  const std::string command = "/usr/bin/unzip -p '" + archive + "' '" + name + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : std::string();
}

TEST(LegacyArchives, EveryEntryDecodesToItsCrc) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  const std::vector<std::string> archives = LegacyArchives();
  ASSERT_GE(archives.size(), 6u);
  int oracleChecks = 0;
  for (const std::string& name : archives) {
    const std::string path = SharedFixture("legacy/" + name);
    const std::vector<TLocalEntry> entries = ReadLocalEntries(ReadFile(path));
    ASSERT_FALSE(entries.empty()) << name;
    for (int chunk : {kChunkSize, 1, 7}) {
      // One operation per archive and chunk size: WorkArea carries over
      // from entry to entry, as it does in the extraction engine.
      TMemoryEntry entry("", 0, chunk);
      for (const TLocalEntry& e : entries) {
        SCOPED_TRACE(name + ": " + e.name + ", chunk " + std::to_string(chunk));
        entry.Reset(e.data, static_cast<int32_t>(e.uncompressedSize));
        ASSERT_NO_FATAL_FAILURE(Decode(entry, e));
        EXPECT_EQ(entry.output.size(), e.uncompressedSize);
        EXPECT_EQ(entry.Crc(), e.crc);
        if (chunk != kChunkSize) continue;
        const std::string expected = UnzipOracle(path, e.name);
        if (expected.empty()) continue;
        EXPECT_TRUE(entry.output == expected);
        ++oracleChecks;
      }
    }
  }
  // Info-ZIP decodes the shrunk and imploded ones, when it is installed.
  if (std::filesystem::exists("/usr/bin/unzip")) {
    EXPECT_GE(oracleChecks, 6);
  }
}

// No tool decodes reduced data; the same text is in the imploded archive.
TEST(LegacyArchives, ReducedTextEqualsTheImplodedOne) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  std::string texts[2];
  const char* archives[2] = {"legacy/reduced-factor4.zip", "legacy/imploded.zip"};
  for (int i = 0; i < 2; ++i) {
    const TLocalEntry e = ReadLocalEntries(ReadFile(SharedFixture(archives[i]))).at(0);
    TMemoryEntry entry(e.data, static_cast<int32_t>(e.uncompressedSize));
    Decode(entry, e);
    texts[i] = entry.output;
  }
  EXPECT_EQ(texts[0].size(), 1092u);
  EXPECT_EQ(texts[0], texts[1]);
}

}  // namespace
