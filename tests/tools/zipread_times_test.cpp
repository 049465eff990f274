// Every writer's times: Info-ZIP's extended timestamp, 7-Zip's NTFS field and the old Unix field
// of macOS and old Info-ZIP all carry the modification time in UTC. zipread restores it exactly,
// whatever the time zone it runs in, and `list -l` shows the time it restores.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/zip_builder.h"
#include "unzip/extra_field.h"

using namespace testing_support;

namespace {

// 2017-11-01 04:11:57 UTC, an odd second the DOS time cannot hold; New York is then on
// daylight saving time, four hours behind.
constexpr int64_t kWritten = 1509509517;
const char* const kShownInUtc = "2017-11-01 04:11:57";
const char* const kShownInNewYork = "2017-11-01 00:11:57";
// What a writer in Shanghai (UTC+8) put in the DOS fields beside the field.
const uint32_t kShanghaiDos = DosDateTime(2017, 11, 1, 12, 11, 56);

int64_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? int64_t{info.st_mtim.tv_sec} : -1;
}

// Info-ZIP's first Unix field: access and modification time, in a local header the ids too.
std::string OldUnixField(int64_t accessed, int64_t modified, bool local) {
  std::string data;
  extra_field::Put32(data, static_cast<uint32_t>(accessed));
  extra_field::Put32(data, static_cast<uint32_t>(modified));
  if (local) {
    extra_field::Put16(data, 1000);
    extra_field::Put16(data, 1000);
  }
  std::string block;
  extra_field::Append(block, extra_field::kOldUnix, data);
  return block;
}

class ZipreadTimes : public testing::TestWithParam<const char*> {
 protected:
  // Makes the archive named by the parameter, holding f.txt written at kWritten.
  std::string MakeArchive() {
    const std::string kind = GetParam();
    const std::string archive = dir / "a.zip";
    if (kind == "old Unix field") {
      WriteFile(archive,
                BuildZip({.entries = {{.name = "f.txt",
                                       .data = "hi\n",
                                       .dosDateTime = kShanghaiDos,
                                       .localExtra = OldUnixField(7, kWritten, true),
                                       .centralExtra = OldUnixField(7, kWritten, false)}}}));
      return archive;
    }
    const char* tool = kind == "NTFS field" ? "7zz" : "zip";
    if (!Have(tool)) return "";
    WriteFile(dir.Path() / "f.txt", "hi\n");
    const std::string pack =
        kind == "NTFS field" ? "7zz a -tzip a.zip f.txt >/dev/null" : "zip -q a.zip f.txt";
    const RunResult made = RunShell("cd " + Quote(dir.Path()) + " && touch -d @" +
                                    std::to_string(kWritten) + " f.txt && " + pack);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return archive;
  }

  TempDir dir;
};

TEST_P(ZipreadTimes, RestoredAndListedAsWrittenInAnyTimeZone) {
  const std::string archive = MakeArchive();
  if (archive.empty()) GTEST_SKIP() << "the writer of the " << GetParam() << " is not installed";
  // The field the case is about is there, in the central header at least.
  const std::string bytes = ReadFile(archive);
  const std::string id = GetParam() == std::string("NTFS field")
                             ? std::string("\x0a\x00\x20\x00", 4)
                         : GetParam() == std::string("old Unix field") ? "UX"
                                                                       : "UT";
  ASSERT_NE(bytes.find(id, bytes.find("PK\x01\x02")), std::string::npos);
  for (const auto& [zone, shown] :
       {std::pair{"UTC", kShownInUtc}, std::pair{"America/New_York", kShownInNewYork}}) {
    SCOPED_TRACE(zone);
    TimeZone tz(zone);
    const std::string out = dir / (std::string("out-") + zone);
    const RunResult extracted =
        RunShell(Quote(ToolPath("zipread")) + " extract -d " + Quote(out) + " " + Quote(archive));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(ModifiedSeconds(out + "/f.txt"), kWritten);
    const RunResult listed = RunShell(Quote(ToolPath("zipread")) + " list -l " + Quote(archive));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(std::string(shown) + " "), std::string::npos) << listed.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ZipreadTimes,
                         testing::Values("extended timestamp", "NTFS field", "old Unix field"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// A time only the local header carries is the one extraction restores, and so the one listed.
TEST(ZipreadTimesListing, LocalHeaderTimeIsListedAsRestored) {
  TempDir dir;
  const std::string archive = dir / "a.zip";
  WriteFile(
      archive,
      BuildZip({.entries = {{.name = "f.txt",
                             .data = "hi\n",
                             .dosDateTime = kShanghaiDos,
                             .localExtra = OldUnixField(7, kWritten, true)},
                            {.name = "dos.txt", .data = "dos\n", .dosDateTime = kShanghaiDos}}}));
  TimeZone tz("America/New_York");
  const RunResult listed = RunShell(Quote(ToolPath("zipread")) + " list -l " + Quote(archive));
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find(std::string(kShownInNewYork) + " "), std::string::npos) << listed.out;
  // Without any UTC field the DOS time is restored as this zone's local time, as it stands.
  EXPECT_NE(listed.out.find("2017-11-01 12:11:56 "), std::string::npos) << listed.out;
}

}  // namespace
