// Times of extracted entries: the extended timestamp (UTC, to the second) wins over the DOS time
// (local, to two seconds) from whichever header carries it, so a folder restored in another time
// zone than it was packed in keeps its times.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_paths.h"
#include "tests/test_support.h"
#include "tests/zip_builder.h"
#include "unzip/extra_field.h"
#include "unzip/unzip_component.h"

using namespace testing_support;

namespace {

constexpr int64_t kPacked = 1709642097;  // 2024-03-05 12:34:57 UTC, an odd second
// What a packer in Shanghai (UTC+8) wrote as the DOS time of that moment.
const uint32_t kShanghaiDos = DosDateTime(2024, 3, 5, 20, 34, 56);

std::string TimeField(int64_t seconds, bool central) {
  std::string block;
  extra_field::Append(
      block, extra_field::kExtendedTime,
      extra_field::EncodeExtendedTime({seconds, seconds - 60, std::nullopt}, central));
  return block;
}

int64_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? int64_t{info.st_mtim.tv_sec} : -1;
}

TEST(EntryTimes, ExtendedTimestampWinsOverTheDosTimeInAnyTimeZone) {
  struct TCase {
    const char* name;
    std::string localExtra, centralExtra;
    int64_t expected;
  };
  const TCase cases[] = {
      {"both headers", TimeField(kPacked, false), TimeField(kPacked, true), kPacked},
      {"central header only", "", TimeField(kPacked, true), kPacked},
      {"local header only", TimeField(kPacked, false), "", kPacked},
      {"central header wins", TimeField(kPacked + 7, false), TimeField(kPacked, true), kPacked},
      // Without the field the DOS time is read as New York's local time: 13 hours off.
      {"no field", "", "", kPacked - 1 + 13 * 3600},
  };
  ZipArchiveSpec layout;
  for (const TCase& c : cases)
    layout.entries.push_back({.name = c.name,
                              .data = "x",
                              .dosDateTime = kShanghaiDos,
                              .localExtra = c.localExtra,
                              .centralExtra = c.centralExtra});
  TempDir tmp;
  WriteFile(tmp.Path() / "t.zip", BuildZip(layout));
  TimeZone zone("America/New_York");
  TUnZip unzip;
  unzip.DoAll = true;
  unzip.SetZipName(FromOsPath(tmp / "t.zip"));
  unzip.SetDestDir(FromOsPath(tmp / "out"));
  ASSERT_EQ(unzip.ExtractFiles(), 5);
  for (const TCase& c : cases)
    EXPECT_EQ(ModifiedSeconds(tmp / ("out/" + std::string(c.name))), c.expected) << c.name;
}

std::string NtfsField(int64_t seconds) {
  std::string data(4, '\0');
  extra_field::Put16(data, 0x0001);
  extra_field::Put16(data, 24);
  const auto steps = static_cast<uint64_t>(seconds + 11644473600) * 10000000;
  for (int i = 0; i < 3; ++i) extra_field::Put64(data, steps);
  std::string block;
  extra_field::Append(block, extra_field::kNtfsTimes, data);
  return block;
}

std::string OldUnixField(int64_t seconds) {
  std::string data;
  extra_field::Put32(data, static_cast<uint32_t>(seconds - 60));
  extra_field::Put32(data, static_cast<uint32_t>(seconds));
  std::string block;
  extra_field::Append(block, extra_field::kOldUnix, data);
  return block;
}

// Each header's fields give one time: 0x5455 before 0x000A before 0x5855. The central header's
// time wins over the local header's, and the DOS time serves only where neither has one.
TEST(EntryTimes, EveryWritersFieldGivesTheSameTimeInEveryTimeZone) {
  struct TCase {
    const char* name;
    std::string localExtra, centralExtra;
    bool folder = false;
  };
  const TCase cases[] = {
      {"ntfs central", "", NtfsField(kPacked)},
      {"ntfs local", NtfsField(kPacked), ""},
      {"old unix central", "", OldUnixField(kPacked)},
      {"old unix local", OldUnixField(kPacked), ""},
      {"extended before ntfs before old unix", "",
       OldUnixField(kPacked + 2) + NtfsField(kPacked + 1) + TimeField(kPacked, true)},
      {"ntfs before old unix", "", OldUnixField(kPacked + 2) + NtfsField(kPacked)},
      {"central old unix before local extended", TimeField(kPacked + 1, false),
       OldUnixField(kPacked)},
      {"folder/", "", NtfsField(kPacked), true},
  };
  ZipArchiveSpec layout;
  for (const TCase& c : cases)
    layout.entries.push_back({.name = c.name,
                              .data = c.folder ? "" : "x",
                              .dosDateTime = kShanghaiDos,
                              .localExtra = c.localExtra,
                              .centralExtra = c.centralExtra});
  TempDir tmp;
  WriteFile(tmp.Path() / "t.zip", BuildZip(layout));
  for (const char* zoneName : {"UTC", "America/New_York"}) {
    SCOPED_TRACE(zoneName);
    TimeZone zone(zoneName);
    const std::string out = tmp / zoneName;
    TUnZip unzip;
    unzip.DoAll = true;
    unzip.RecreateDirs = true;
    unzip.SetZipName(FromOsPath(tmp / "t.zip"));
    unzip.SetDestDir(FromOsPath(out));
    ASSERT_EQ(unzip.ExtractFiles(), static_cast<int32_t>(std::size(cases)));
    for (int32_t i = 0; i < unzip.EntryCount(); ++i)
      EXPECT_EQ(unzip.EntryModifiedUtc(i), kPacked) << cases[i].name;
    for (const TCase& c : cases) EXPECT_EQ(ModifiedSeconds(out + "/" + c.name), kPacked) << c.name;
  }
}

// The local header of one entry says nothing about the next: a folder after a file whose time
// only its local header carried gets its own DOS time, not the file's.
TEST(EntryTimes, AFolderNeverTakesTheTimeOfTheFileBeforeIt) {
  ZipArchiveSpec layout;
  layout.entries = {{.name = "file", .data = "x", .localExtra = TimeField(kPacked, false)},
                    {.name = "folder/", .dosDateTime = kShanghaiDos}};
  TempDir tmp;
  WriteFile(tmp.Path() / "t.zip", BuildZip(layout));
  TimeZone zone("UTC");
  TUnZip unzip;
  unzip.DoAll = true;
  unzip.RecreateDirs = true;
  unzip.SetZipName(FromOsPath(tmp / "t.zip"));
  unzip.SetDestDir(FromOsPath(tmp / "out"));
  ASSERT_EQ(unzip.ExtractFiles(), 2);
  EXPECT_EQ(ModifiedSeconds(tmp / "out/file"), kPacked);
  EXPECT_EQ(ModifiedSeconds(tmp / "out/folder"), kPacked - 1 + 8 * 3600);
  EXPECT_EQ(unzip.EntryModifiedUtc(0), kPacked);
  EXPECT_EQ(unzip.EntryModifiedUtc(1), std::nullopt);
}

// Folders are dated and get their bits at the end, deepest first, so neither the content
// written into them nor the links made last move their times; a link is dated itself.
TEST(EntryTimes, FoldersAndLinksKeepTheirTimesAndFoldersTheirBits) {
  struct TCase {
    const char* name;
    uint32_t mode;
    int64_t time;
    std::string data;
  };
  const TCase cases[] = {
      {"top/", 040555, 1000000001, ""},
      {"top/sub/", 040700, 1000000003, ""},
      {"top/sub/file", 0100644, 1000000005, "content"},
      {"top/link", 0120777, 1000000007, "sub/file"},
      {"top/sub/deeper/", 040750, 1000000009, ""},
  };
  ZipArchiveSpec layout;
  for (const TCase& c : cases)
    layout.entries.push_back({.name = c.name,
                              .data = c.data,
                              .dosDateTime = kShanghaiDos,
                              .externalAttributes = c.mode << 16,
                              .centralExtra = TimeField(c.time, true)});
  TempDir tmp;
  WriteFile(tmp.Path() / "t.zip", BuildZip(layout));
  TUnZip unzip;
  unzip.DoAll = true;
  unzip.RecreateDirs = true;
  unzip.SetZipName(FromOsPath(tmp / "t.zip"));
  unzip.SetDestDir(FromOsPath(tmp / "out"));
  ASSERT_EQ(unzip.ExtractFiles(), 5);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = tmp / ("out/" + std::string(c.name));
    if (path.back() == '/') path.pop_back();
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, c.time);
    EXPECT_EQ(info.st_mode & 0170777, c.mode);
  }
  std::filesystem::permissions(tmp / "out/top", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
}

}  // namespace
