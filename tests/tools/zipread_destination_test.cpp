// zipread extract into a folder others may share, seen from outside the program: every file it
// makes is created exclusively and relative to an open folder, never by a path; the destination
// itself is left as it was, and the run says so; a name too deep for the system is refused in
// little memory; folders get their bits where /proc is not mounted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/strace_log.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "tests/zip_builder.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kUnixFolder = 0040000;

class ZipreadDestination : public testing::Test {
 protected:
  std::string Archive(const ZipArchiveSpec& spec) {
    const std::string path = dir / "a.zip";
    WriteFile(path, BuildZip(spec));
    return path;
  }
  std::string Zipread() const { return Quote(ToolPath("zipread")); }
  // zipread run under ptrace, where LeakSanitizer cannot work: the leak check is left to the
  // runs of the other tests.
  std::string ZipreadUnchecked() const {
#ifdef ZR_SANITIZED
    return "env ASAN_OPTIONS=detect_leaks=0 " + Zipread();
#else
    return Zipread();
#endif
  }
  fs::path Dest() const { return dir.Path() / "out"; }

  TempDir dir;
};

ZipArchiveSpec SmallTree() {
  return {.entries = {{.name = "a/", .externalAttributes = (kUnixFolder | 0750) << 16},
                      {.name = "a/one.txt", .data = "1"},
                      {.name = "a/b/", .externalAttributes = (kUnixFolder | 0705) << 16},
                      {.name = "a/b/two.txt", .data = "2"},
                      {.name = "three.txt", .data = "3"}}};
}

// Every open that may create a file, in a first run into an empty folder and a second that
// replaces every file: exclusive, and relative to a folder's descriptor rather than by a path
// from the current folder or the root.
TEST_F(ZipreadDestination, EveryFileIsCreatedExclusivelyInsideAnOpenFolder) {
  if (!Have("strace")) GTEST_SKIP() << "strace missing";
  const std::string archive = Archive(SmallTree());
  for (const char* overwrite : {"never", "always"}) {
    SCOPED_TRACE(overwrite);
    const std::string log = dir / (std::string("trace-") + overwrite);
    const RunResult result =
        RunShell("strace -f -qq -e trace=openat,openat2,open,creat -o " + Quote(log) + " " +
                 ZipreadUnchecked() + " extract -o " + overwrite + " -d " +
                 Quote(Dest().string()) + " " + Quote(archive));
    ASSERT_EQ(0, result.exitCode) << result.err;
    const std::vector<std::string> creating = strace_log::CreatingCalls(log);
    for (const std::string& line : creating) {
      EXPECT_NE(std::string::npos, line.find("O_EXCL")) << line;
      EXPECT_EQ(std::string::npos, line.find("AT_FDCWD")) << line;
      EXPECT_EQ(std::string::npos, line.find(" open(")) << line;
    }
    EXPECT_EQ(3u, creating.size());
  }
  EXPECT_EQ("2", ReadFile(Dest() / "a" / "b" / "two.txt"));
}

// A folder entry that names the destination ("/" or "") is left out and said so, which is no
// failure; the destination keeps its bits and time.
TEST_F(ZipreadDestination, TheDestinationItselfIsLeftAsItWas) {
  fs::create_directories(Dest());
  fs::permissions(Dest(), fs::perms(0750));
  const auto time = fs::last_write_time(Dest()) - std::chrono::hours(24 * 1000);
  fs::last_write_time(Dest(), time);
  const std::string archive =
      Archive({.entries = {{.name = "/", .externalAttributes = (kUnixFolder | 0777) << 16},
                           {.name = "", .externalAttributes = kUnixFolder << 16}}});
  const RunResult result =
      RunShell(Zipread() + " extract -d " + Quote(Dest().string()) + " " + Quote(archive));
  EXPECT_EQ(0, result.exitCode);
  const std::string said = "skipped " + Dest().string() +
                           ": the entry names the destination folder itself, which is left as it is\n";
  EXPECT_EQ(said + said, result.err);
  EXPECT_EQ(fs::perms(0750), fs::status(Dest()).permissions());
  EXPECT_EQ(time, fs::last_write_time(Dest()));
}

// A NUL inside a name would cut its path short where the system is given it: the file is
// refused with the reason, and nothing is made at the shorter name.
TEST_F(ZipreadDestination, ANameHoldingANulIsRefused) {
  const std::string archive = Archive({.entries = {{.name = std::string("a/b\0c/f", 7), .data = "cut"},
                                                   {.name = "ok.txt", .data = "1"}}});
  const RunResult result =
      RunShell(Zipread() + " extract -d " + Quote(Dest().string()) + " " + Quote(archive));
  EXPECT_EQ(1, result.exitCode);
  EXPECT_NE(std::string::npos, result.err.find("cannot create the file (the name holds a NUL byte)")) << result.err;
  EXPECT_FALSE(fs::exists(Dest() / "a")) << "made at the name the NUL cut short";
  EXPECT_EQ("1", ReadFile(Dest() / "ok.txt"));
}

std::string Levels(int count) {
  std::string path;
  for (int i = 0; i < count; ++i) path += "d/";
  return path;
}

// 20 000 levels (a 40 KB name) are refused with the reason at once, in an address space of
// 512 MB, and nothing of the name is made; 1 000 levels, each with its folder entry, come out
// in the same space.
TEST_F(ZipreadDestination, DeepNamesTakeLittleMemory) {
#ifdef ZR_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space; the normal build runs it";
#endif
  ZipArchiveSpec spec;
  spec.entries.push_back({.name = Levels(20000) + "f", .data = "too deep"});
  for (int level = 1; level <= 1000; ++level)
    spec.entries.push_back({.name = "t/" + Levels(level),
                            .externalAttributes = (kUnixFolder | 0700) << 16});
  spec.entries.push_back({.name = "t/" + Levels(1000) + "f", .data = "bottom"});
  const std::string archive = Archive(spec);
  const RunResult result = RunShell("ulimit -v 524288 && " + Zipread() + " extract -d " +
                                    Quote(Dest().string()) + " " + Quote(archive));
  EXPECT_EQ(1, result.exitCode) << result.err;
  EXPECT_NE(std::string::npos,
            result.err.find(": name too long (its path is 40001 long, the system allows 4095)"))
      << result.err;
  EXPECT_FALSE(fs::exists(Dest() / "d"));
  EXPECT_EQ("bottom", ReadFile(Dest() / ("t/" + Levels(1000) + "f")));
}

// Folders' bits are set through their open descriptors: a mount namespace where /proc is an
// empty folder changes nothing.
TEST_F(ZipreadDestination, FolderBitsAreSetWithoutProc) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount an empty /proc in a namespace of its own";
  if (!Have("unshare")) GTEST_SKIP() << "unshare missing";
#ifdef ZR_SANITIZED
  GTEST_SKIP() << "the sanitizers read their options and find threads through /proc; the normal "
                  "build runs it";
#endif
  const std::string archive = Archive(SmallTree());
  const RunResult result =
      RunShell("unshare -m sh -c " +
               Quote("mount -t tmpfs none /proc && test ! -e /proc/self && " + Zipread() +
                     " extract -d " + Quote(Dest().string()) + " " + Quote(archive)));
  if (result.exitCode != 0 && !fs::exists(Dest()))
    GTEST_SKIP() << "no mount namespace here: " << result.err;
  EXPECT_EQ(0, result.exitCode) << result.err;
  EXPECT_EQ(fs::perms(0750), fs::status(Dest() / "a").permissions());
  EXPECT_EQ(fs::perms(0705), fs::status(Dest() / "a" / "b").permissions());
  EXPECT_EQ("2", ReadFile(Dest() / "a" / "b" / "two.txt"));
}

}  // namespace
