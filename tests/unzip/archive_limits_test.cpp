// The reader's limits on hostile archives: the largest counts and names the format allows load,
// and no size field makes the reader allocate in proportion to what it claims.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "tests/test_support.h"
#include "tests/zip_builder.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

// Every allocation of this test program goes through here, so a test can learn the largest
// single one made while it watched.
namespace {
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

void* Allocate(size_t size) {
  if (watching.load(std::memory_order_relaxed)) {
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every form but the over-aligned ones, which keep pairing among themselves.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using testing_support::BuildZip;
using testing_support::PutLE;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::ZipArchiveLayout;
using testing_support::ZipEntryLayout;

class ArchiveLimits : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    WriteFile(dir_.Path() / "limits.zip", bytes);
    return FromOsPath(dir_ / "limits.zip");
  }

  TempDir dir_;
  TUnZip unzip_;
};

TEST_F(ArchiveLimits, LargestEntryCountLoads) {
  ZipArchiveLayout layout;
  for (int i = 0; i < 65535; ++i)
    layout.entries.push_back({.name = "d" + std::to_string(i % 100) + "/" + std::to_string(i)});
  unzip_.SetZipName(Write(BuildZip(layout)));
  unzip_.LoadCatalogue();
  ASSERT_EQ(unzip_.EntryCount(), 65535);
  EXPECT_FALSE(unzip_.RebuiltFromLocalHeaders());
  EXPECT_EQ(unzip_.Entry(65534).FullName(), "d34\\65534");
}

TEST_F(ArchiveLimits, LongestNameLoads) {
  std::string name;
  while (name.size() < 65532) name += "a/";
  name += "end";  // 65535 bytes
  ZipArchiveLayout layout;
  layout.entries = {{.name = name, .data = "x"}, {.name = "next.txt", .data = "y"}};
  unzip_.SetZipName(Write(BuildZip(layout)));
  unzip_.LoadCatalogue();
  ASSERT_EQ(unzip_.EntryCount(), 2);
  EXPECT_EQ(unzip_.Entry(0).FullName().size(), 65535u);
  EXPECT_EQ(unzip_.Entry(0).FileName(), "end");
  EXPECT_EQ(unzip_.Entry(0).FileNameLength, 65535);
  EXPECT_EQ(unzip_.Entry(1).FullName(), "next.txt");
}

// One small entry whose header claims the largest sizes, comment and extra field the fields
// hold, in an archive whose end record claims 65535 entries and a 65535-byte comment.
std::string Boastful() {
  std::string out;
  PutLE(out, 0x04034B50, 4);
  PutLE(out, 20, 2);
  PutLE(out, 0, 4);           // flags, method 0
  PutLE(out, 0x5A215C00, 4);  // time
  PutLE(out, 0, 4);           // CRC
  PutLE(out, 0x7FFFFFFF, 4);  // compressed size
  PutLE(out, 0x7FFFFFFF, 4);  // uncompressed size
  PutLE(out, 5, 2);
  PutLE(out, 0, 2);
  out += "a.txt";
  out += "tiny";
  const auto central = static_cast<uint32_t>(out.size());
  PutLE(out, 0x02014B50, 4);
  PutLE(out, 20, 2);
  PutLE(out, 20, 2);
  PutLE(out, 0, 4);
  PutLE(out, 0x5A215C00, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0x7FFFFFFF, 4);
  PutLE(out, 0x7FFFFFFF, 4);
  PutLE(out, 5, 2);
  PutLE(out, 0xFFFF, 2);  // extra field length
  PutLE(out, 0xFFFF, 2);  // comment length
  PutLE(out, 0, 8);       // disk, internal and external attributes
  PutLE(out, 0, 4);       // offset
  out += "a.txt";
  const auto size = static_cast<uint32_t>(out.size()) - central;
  PutLE(out, 0x06054B50, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0xFFFF, 2);
  PutLE(out, 0xFFFF, 2);
  PutLE(out, size, 4);
  PutLE(out, central, 4);
  PutLE(out, 0xFFFF, 2);  // archive comment length
  return out;
}

TEST_F(ArchiveLimits, SizeFieldsAllocateNothingInProportion) {
  // The catalogue may reserve room for the 65535 entries an end record can announce (8 bytes
  // each); beyond that, nothing a field claims may be allocated up front.
  constexpr size_t kBound = 1024 * 1024;
  unzip_.SetZipName(Write(Boastful()));
  unzip_.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  unzip_.SetDestDir(FromOsPath(dir_ / "out"));
  unzip_.DoAll = true;
  largest = 0;
  watching = true;
  // Each step may fail; allocating gigabytes before it does may not.
  const std::function<void()> steps[] = {
      [&] { unzip_.LoadCatalogue(); },
      [&] {
        for (int32_t i = 0; i < unzip_.EntryCount(); ++i) (void)unzip_.EntryComment(i);
      },
      [&] { (void)unzip_.ArchiveComment(); },
      [&] { unzip_.ExtractFiles(); },
  };
  for (const auto& step : steps) {
    try {
      step();
    } catch (const Exception&) {
    }
  }
  watching = false;
  EXPECT_LE(largest.load(), kBound);
}

// Local header of a stored entry, as its central header will describe it too.
struct TStoredEntry {
  std::string name;
  std::string data;
  uint32_t declaredSize;  // uncompressed size in both headers
  uint32_t offset = 0;
};

// The fields both headers carry, from the flags to the name's length.
void PutSharedFields(std::string& out, const TStoredEntry& e) {
  PutLE(out, 0, 4);  // flags, method stored
  PutLE(out, 0x5A215C00, 4);
  PutLE(out, testing_support::TestCrc32(e.data), 4);
  PutLE(out, e.data.size(), 4);
  PutLE(out, e.declaredSize, 4);
  PutLE(out, e.name.size(), 2);
}

std::string LocalHeader(const TStoredEntry& e) {
  std::string out;
  PutLE(out, 0x04034B50, 4);
  PutLE(out, 20, 2);
  PutSharedFields(out, e);
  PutLE(out, 0, 2);
  return out + e.name;
}

// The central directory and end record for entries whose local parts are already in out.
std::string WithCentral(std::string out, const std::vector<TStoredEntry>& entries) {
  const auto start = static_cast<uint32_t>(out.size());
  for (const TStoredEntry& e : entries) {
    PutLE(out, 0x02014B50, 4);
    PutLE(out, 20, 2);
    PutLE(out, 20, 2);
    PutSharedFields(out, e);
    PutLE(out, 0, 8);  // extra and comment lengths, disk, internal attributes
    PutLE(out, 0, 4);  // external attributes
    PutLE(out, e.offset, 4);
    out += e.name;
  }
  const auto size = static_cast<uint32_t>(out.size()) - start;
  PutLE(out, 0x06054B50, 4);
  PutLE(out, 0, 4);
  PutLE(out, entries.size(), 2);
  PutLE(out, entries.size(), 2);
  PutLE(out, size, 4);
  PutLE(out, start, 4);
  PutLE(out, 0, 2);
  return out;
}

// Entries nested inside each other: each entry's stored data are the local headers of all
// entries after it, then one shared kernel, so n headers make n overlapping files out of one
// kernel. declared gives each entry's claimed size from its real one.
std::string NestedEntries(int n, size_t kernelSize, uint32_t (*declared)(size_t)) {
  std::vector<TStoredEntry> entries(n);
  std::string suffix(kernelSize, 'k');
  for (int i = n - 1; i >= 0; --i) {
    entries[i] = {"f" + std::to_string(i), suffix, declared(suffix.size())};
    suffix = LocalHeader(entries[i]) + suffix;
  }
  uint32_t offset = 0;
  for (TStoredEntry& e : entries) {
    e.offset = offset;
    offset += static_cast<uint32_t>(LocalHeader(e).size());
  }
  return WithCentral(suffix, entries);
}

// One local header that every central header names, each under a name of its own.
std::string OneLocalHeaderManyNames(int n, size_t dataSize) {
  std::vector<TStoredEntry> entries;
  for (int i = 0; i < n; ++i)
    entries.push_back(
        {"name" + std::to_string(i), std::string(dataSize, 'd'), static_cast<uint32_t>(dataSize)});
  return WithCentral(LocalHeader(entries[0]) + entries[0].data, entries);
}

int64_t BytesUnder(const std::filesystem::path& folder) {
  int64_t total = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
    if (item.is_regular_file()) total += static_cast<int64_t>(item.file_size());
  return total;
}

struct OverlapCase {
  const char* what;
  std::string archive;
  int32_t entries;  // in the catalogue: central headers naming one local header are rebuilt
};

TEST_F(ArchiveLimits, OverlappingEntriesWriteNoMoreThanTheDeclaredSizes) {
  const OverlapCase cases[] = {
      {"nested, sizes told", NestedEntries(40, 20000, [](size_t n) { return uint32_t(n); }), 40},
      {"nested, sizes understated", NestedEntries(40, 20000, [](size_t) { return 100u; }), 40},
      {"one header, many names", OneLocalHeaderManyNames(200, 50000), 1},
  };
  for (const OverlapCase& c : cases) {
    TempDir out;
    TUnZip unzip;
    unzip.SetZipName(Write(c.archive));
    unzip.SetDestDir(FromOsPath(out.Path().string()));
    unzip.DoAll = true;
    unzip.OverwriteMode = TUZOverwriteMode::Always;
    int64_t declared = 0;
    unzip.OnStartUnZipInfo = [&](TUnZip& sender, int32_t, int64_t, bool&) {
      for (int32_t i = 0; i < sender.EntryCount(); ++i)
        declared += sender.Entry(i).UncompressedSize;
    };
    // Entries sharing bytes are refused as soon as the second of them is reached.
    bool refused = false;
    try {
      unzip.ExtractFiles();
    } catch (const EOverlappedEntries&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.entries > 1) << c.what;
    EXPECT_EQ(unzip.EntryCount(), c.entries) << c.what;
    EXPECT_GT(declared, 0) << c.what;
    EXPECT_LE(BytesUnder(out.Path()), declared) << c.what;
  }
}

}  // namespace
