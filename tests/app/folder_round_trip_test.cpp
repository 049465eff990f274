// A folder locked and opened again is the same folder, as tar would bring it back: packed by
// folder-encrypt in one time zone and restored by the packed copy on a terminal in another,
// every path keeps its type, content or link target, mode and modification time to the second.
// Copies written by the previous packer keep opening, and folders past 4 GiB come back whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "tests/app/app_test_support.h"
#include "tests/app/terminal_run.h"
#include "tests/previous_packer.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::RunOnTerminal;
using app_testing::SystemPath;
using app_testing::TTerminalRun;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TimeZone;
using testing_support::WriteFile;

// Every path below root, the root itself as ".": its type, its content or link target, its
// permission bits (links have none of their own) and its modification time in UTC seconds.
std::map<std::string, std::string> Describe(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::vector<fs::path> paths = {root};
  for (const auto& item : fs::recursive_directory_iterator(root)) paths.push_back(item.path());
  for (const fs::path& path : paths) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    std::string what;
    if (S_ISLNK(info.st_mode))
      what = "link -> " + fs::read_symlink(path).string();
    else if (S_ISDIR(info.st_mode))
      what = "folder, mode " + std::to_string(info.st_mode & 07777);
    else
      what = "file \"" + ReadFile(path) + "\", mode " + std::to_string(info.st_mode & 07777);
    tree[path.lexically_relative(root).string()] =
        what + ", time " + std::to_string(info.st_mtim.tv_sec);
  }
  return tree;
}

void SetTime(const fs::path& path, int64_t seconds) {
  ASSERT_EQ(SetModifiedTimeUtc(SystemPath(path), seconds, true), 0) << path;
}

struct TItem {
  const char* path;
  char kind;         // 'f' file, 'd' folder, 'l' link
  const char* data;  // a file's content or a link's target
  unsigned mode;
  int64_t time;
};

// Odd seconds, which DOS times cannot hold; a folder's time is set after its content.
const TItem kItems[] = {
    {"plain.txt", 'f', "plain\n", 0644, 1709642097},
    {"run.sh", 'f', "#!/bin/sh\necho hi\n", 0755, 1709642099},
    {"private", 'f', "only mine", 0600, 1600000001},
    {"readonly.txt", 'f', "do not touch", 0444, 1500000003},
    {"empty", 'd', "", 0755, 1400000005},
    {"nested/deeper/leaf.txt", 'f', "leaf", 0640, 1300000007},
    {"nested/deeper", 'd', "", 0700, 1300000009},
    {"nested", 'd', "", 0750, 1300000011},
    {"locked/inside.txt", 'f', "kept", 0644, 1200000013},
    {"locked", 'd', "", 0555, 1200000015},
    {"file-link", 'l', "plain.txt", 0, 1100000017},
    {"folder-link", 'l', "nested", 0, 1100000019},
    {"dangling", 'l', "missing", 0, 1100000021},
    {"absolute", 'l', "/etc/hostname", 0, 1100000023},
    {"outside", 'l', "../outside", 0, 1100000025},
};

void MakeFolder(const fs::path& folder) {
  fs::create_directories(folder);
  for (const TItem& item : kItems) {
    const fs::path path = folder / item.path;
    fs::create_directories(path.parent_path());
    if (item.kind == 'f') WriteFile(path, item.data);
    if (item.kind == 'd') fs::create_directories(path);
    if (item.kind == 'l') fs::create_symlink(item.data, path);
    if (item.kind != 'l') fs::permissions(path, fs::perms(item.mode));
    SetTime(path, item.time);
  }
  SetTime(folder, 1000000027);
}

class FolderRoundTrip : public ::testing::Test {
 protected:
  // Packs source under one time zone into run/<name>.run.
  fs::path Pack(const fs::path& source, const std::string& extra = "") {
    const fs::path packed = run_ / (source.filename().string() + ".run");
    fs::create_directories(run_);
    TimeZone zone("Asia/Shanghai");
    EXPECT_EQ(RunFolderEncrypt(Quote(source) + " -p 'pass word 1' -o " + Quote(packed) +
                               " --program " + Quote(ZR_FOLDER_DECRYPT) + " " + extra),
              0);
    return packed;
  }
  // Restores through the packed copy on a terminal under another time zone.
  TTerminalRun Restore(const fs::path& packed, const char* zone = "America/New_York") {
    TimeZone restoreZone(zone);
    return RunOnTerminal(packed, {"--terminal"}, {"pass word 1"}, nullptr);
  }

  TempDir dir_;
  fs::path run_ = dir_.Path() / "run";
};

TEST_F(FolderRoundTrip, TheFolderComesBackAsItWasInAnotherTimeZone) {
  const fs::path source = dir_.Path() / "src" / "资料";
  MakeFolder(source);
  for (const char* cipher : {"", "--cipher zipcrypto"}) {
    SCOPED_TRACE(cipher);
    const TTerminalRun run = Restore(Pack(source, cipher));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Describe(run_ / "资料"), Describe(source));
    EXPECT_FALSE(fs::exists(run_ / "outside")) << "nothing lands beside the folder";
    fs::remove_all(run_);
  }
}

// A copy as the packer wrote it before: traditional cipher, DOS times only, the 4-byte
// trailer. Its DOS times are local, so they come back as the restoring zone reads them.
TEST_F(FolderRoundTrip, PreviousPackersCopyStillOpens) {
  const uint32_t dos = testing_support::DosDateTime(2021, 3, 4, 5, 6, 8);
  const std::vector<testing_support::PreviousPackerEntry> entries = {
      {"旧/", "", 0040755, dos},
      {"旧/readme.txt", "written by the packer of 2024\n", 0100644, dos},
      {"旧/sub/", "", 0040700, dos},
      {"旧/sub/ro.txt", std::string(70000, 'z'), 0100444, dos},
  };
  fs::create_directories(run_);
  const fs::path packed = run_ / "旧.run";
  std::string program = ReadFile(ZR_FOLDER_DECRYPT);
  WriteFile(packed, testing_support::PreviousPackerCopy(program, entries, "pass word 1"));
  fs::permissions(packed, fs::perms::owner_all);
  const TTerminalRun run = Restore(packed, "UTC");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const int64_t dosSeconds = 1614834368;  // 2021-03-04 05:06:08 UTC
  const std::map<std::string, std::string> expected = {
      {"readme.txt",
       "file \"written by the packer of 2024\n\", mode 420, time " + std::to_string(dosSeconds)},
      {"sub/ro.txt",
       "file \"" + std::string(70000, 'z') + "\", mode 292, time " + std::to_string(dosSeconds)},
  };
  std::map<std::string, std::string> files = Describe(run_ / "旧");
  std::erase_if(files, [](const auto& item) { return item.second.rfind("file", 0) != 0; });
  EXPECT_EQ(files, expected);
  EXPECT_TRUE(fs::is_directory(run_ / "旧" / "sub"));
  EXPECT_EQ(app_testing::NamesBeside(run_ / "旧"), std::vector<std::string>{"旧.run"});
}

// Zeros deflate quickly, so the 4.5 GiB file costs time in reading and writing alone. It is
// made in the build tree rather than /tmp, and removed at the end.
TEST_F(FolderRoundTrip, LongFolderPastFourGiBComesBackWhole) {
#ifdef ZR_SANITIZED
  GTEST_SKIP() << "gigabytes through the sanitizers take too long; the normal build runs it";
#endif
  const fs::path base = fs::path(ZR_TOOLS_DIR).parent_path() / "long-test-folder";
  fs::remove_all(base);
  const fs::path source = base / "src" / "大";
  const fs::path runDir = base / "run";
  fs::create_directories(source);
  fs::create_directories(runDir);
  constexpr uintmax_t kSize = 4608ull << 20;
  {
    std::ofstream(source / "sparse.bin").close();
    fs::resize_file(source / "sparse.bin", kSize);
  }
  WriteFile(source / "small.txt", "small\n");
  // The traditional cipher streams its entries: the sizes come in a ZIP64 data descriptor.
  for (const std::string cipher : {"aes256", "zipcrypto"}) {
    SCOPED_TRACE(cipher);
    const fs::path packed = runDir / "大.run";
    ASSERT_EQ(RunFolderEncrypt(Quote(source) + " -p 'pass word 1' --force -o " + Quote(packed) +
                               " --cipher " + cipher + " --program " + Quote(ZR_FOLDER_DECRYPT)),
              0);
    const TTerminalRun run = RunOnTerminal(packed, {"--terminal"}, {"pass word 1"}, nullptr);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const fs::path restored = runDir / "大" / "sparse.bin";
    EXPECT_EQ(fs::file_size(restored), kSize);
    EXPECT_EQ(ReadFile(runDir / "大" / "small.txt"), "small\n");
    fs::remove_all(runDir / "大");
  }
  fs::remove_all(base);
}

}  // namespace
