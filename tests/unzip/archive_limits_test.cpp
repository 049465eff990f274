// The reader's limits on hostile archives: the largest counts and names the format allows load,
// and no size field makes the reader allocate in proportion to what it claims.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

}  // namespace
