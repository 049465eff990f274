// The packed copy restores its folder as one transaction, tried from outside as a careful user and
// a hostile local user would: links raced in and out at the folder's name while it restores, the
// flags of every file it and the packer create, the modes of files while they are written, runs
// killed outright and run again, a stop or a hang-up half-way, a disk that fills up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/app_test_support.h"
#include "tests/app/terminal_run.h"
#include "tests/strace_log.h"

namespace {

namespace fs = std::filesystem;
using app_testing::NamesBeside;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::RunOnTerminal;
using app_testing::Snapshot;
using app_testing::TTerminalRun;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kPassword = "pass word 1";
// The users a shared folder is shared with, when the tests run as root.
constexpr uid_t kPlainUser = 65534;
constexpr uid_t kAttacker = 65533;

bool Root() { return ::geteuid() == 0; }

// Whether the terminal showed the bar at percent or beyond.
bool ShowedPercent(const std::string& output, int percent) {
  for (int p = percent; p <= 100; ++p) {
    const std::string shown = std::to_string(p) + "%";
    if (output.find((p < 10 ? "  " : p < 100 ? " " : "") + shown) != std::string::npos) return true;
  }
  return false;
}

class RestoreTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other users must reach the folders (the tests that run as root share them).
    fs::permissions(dir_.Path(), fs::perms(0755));
    fs::create_directories(run_);
  }
  void Pack(const fs::path& source, const std::string& extra = "") {
    ASSERT_EQ(RunFolderEncrypt(Quote(source) + " -p '" + kPassword + "' --force -o " +
                               Quote(copy_) + " --program " + Quote(ZR_FOLDER_DECRYPT) + " " +
                               extra),
              0);
  }
  // The copy on a terminal, as the given user when that is not the one running the tests.
  TTerminalRun Restore(const app_testing::TTerminalWatch& watch = {}, uid_t user = ::geteuid()) {
    if (user == ::geteuid())
      return RunOnTerminal(copy_, {"--terminal"}, {kPassword}, nullptr, watch);
    const std::string id = std::to_string(user);
    return RunOnTerminal("/usr/bin/setpriv",
                         {"--reuid=" + id, "--regid=" + id, "--clear-groups", copy_.string(),
                          "--terminal"},
                         {kPassword}, nullptr, watch);
  }
  // Nothing but the copy beside where the folder goes, and the folder as it was packed or
  // nothing of it.
  void ExpectNothingLeft() {
    EXPECT_EQ(NamesBeside(folder_), std::vector<std::string>{"资料.run"});
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_)));
  }

  TempDir dir_;
  fs::path source_ = dir_.Path() / "src" / "资料";
  fs::path run_ = dir_.Path() / "run";
  fs::path copy_ = run_ / "资料.run";
  fs::path folder_ = run_ / "资料";
};

// Another user of a shared folder (mode 1777, as /tmp) puts a link to a folder of their own at
// the folder's name and takes it away again, over and over, and tries to swap every hidden name
// of the restore for a link as it appears. Whatever the timing, nothing is written into their
// folder: the restore ends restored and whole, or refused with the folder-exists outcome, and
// nothing of it is left behind. As root, the copy runs as root and as a plain user in turn.
TEST_F(RestoreTransaction, LinksRacedAtTheFoldersNameNeverLeadTheRestoreOutside) {
  app_testing::MakeSampleFolder(source_);
  Pack(source_);
  fs::permissions(run_, fs::perms(01777));
  const fs::path theirs = dir_.Path() / "theirs";
  fs::create_directories(theirs);
  fs::permissions(theirs, fs::perms(0777));
  std::vector<uid_t> users = {::geteuid()};
  if (Root()) users.push_back(kPlainUser);
  const pid_t racer = ::fork();
  ASSERT_GE(racer, 0);
  if (racer == 0) {
    if (Root() && (::setresgid(kAttacker, kAttacker, kAttacker) != 0 ||
                   ::setresuid(kAttacker, kAttacker, kAttacker) != 0))
      ::_exit(1);
    const int folder = ::open(run_.c_str(), O_RDONLY | O_DIRECTORY);
    for (unsigned round = 0;; ++round) {
      ::symlinkat(theirs.c_str(), folder, "资料");
      ::usleep(200);
      ::unlinkat(folder, "资料", 0);
      ::usleep(round % 7 == 0 ? 3000 : 300);
      // Only another user's attempts on the restore's own names say anything: the same user
      // may move its own files as it likes.
      if (!Root() || round % 4 != 0) continue;
      std::error_code error;
      for (const auto& item : fs::directory_iterator(run_, error)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(".资料.", 0) != 0) continue;
        if (::renameat(folder, name.c_str(), folder, (name + "~").c_str()) == 0)
          ::symlinkat(theirs.c_str(), folder, name.c_str());
        ::symlinkat(theirs.c_str(), folder, (name + "/x").c_str());
      }
    }
  }
  int restored = 0;
  for (const uid_t user : users) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE("user " + std::to_string(user) + ", round " + std::to_string(round));
      const TTerminalRun run = Restore({}, user);
      const auto status = fs::symlink_status(folder_);
      if (run.ExitCode == 0) {
        ++restored;
        ASSERT_TRUE(fs::is_directory(status)) << run.Output;
        EXPECT_EQ(Snapshot(folder_), Snapshot(source_));
        fs::remove_all(folder_);
      } else {
        EXPECT_EQ(run.ExitCode, 2) << run.Output;
        EXPECT_NE(run.Output.find("在该目录下已经存在 资料 文件夹"), std::string::npos) << run.Output;
      }
      EXPECT_TRUE(fs::is_empty(theirs)) << "the restore wrote into the other user's folder";
      for (const std::string& name : NamesBeside(folder_))
        EXPECT_TRUE(name == "资料.run") << name << " was left behind";
    }
  }
  ::kill(racer, SIGKILL);
  ::waitpid(racer, nullptr, 0);
  EXPECT_GT(restored, 0) << "the link never stayed away long enough for a restore";
}

// Every file the packer and the copy create is created here and now, by nobody else: O_EXCL.
TEST_F(RestoreTransaction, EveryFileThePackerAndTheCopyCreateIsCreatedExclusively) {
  if (app_testing::RunCommand("command -v strace") != 0) GTEST_SKIP() << "strace missing";
  app_testing::MakeSampleFolder(source_);
  // Under ptrace LeakSanitizer cannot work: the leak check is left to the other tests' runs.
#ifdef ZR_SANITIZED
  const std::vector<std::string> unchecked = {"env", "ASAN_OPTIONS=detect_leaks=0"};
#else
  const std::vector<std::string> unchecked;
#endif
  std::string prefix;
  for (const std::string& word : unchecked) prefix += word + " ";
  const fs::path packerLog = dir_.Path() / "packer.trace";
  ASSERT_EQ(app_testing::RunCommand("strace -f -qq -e trace=openat,openat2,open,creat -o " +
                                    Quote(packerLog) + " " + prefix + ZR_FOLDER_ENCRYPT + " " +
                                    Quote(source_) + " -p '" + kPassword + "' -o " + Quote(copy_) +
                                    " --program " + Quote(ZR_FOLDER_DECRYPT)),
            0);
  const fs::path copyLog = dir_.Path() / "copy.trace";
  std::vector<std::string> arguments = {"-f", "-qq", "-e", "trace=openat,openat2,open,creat",
                                        "-o", copyLog.string()};
  arguments.insert(arguments.end(), unchecked.begin(), unchecked.end());
  arguments.insert(arguments.end(), {copy_.string(), "--terminal"});
  const TTerminalRun run = RunOnTerminal("/usr/bin/strace", arguments, {kPassword}, nullptr);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(Snapshot(folder_), Snapshot(source_));
  for (const auto& [log, least] : {std::pair{packerLog, 1}, std::pair{copyLog, 4}}) {
    SCOPED_TRACE(log.filename().string());
    const std::vector<std::string> creating = strace_log::CreatingCalls(log.string());
    for (const std::string& line : creating)
      EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
    EXPECT_GE(static_cast<int>(creating.size()), least);
  }
}

// Under the usual umask a file is made readable by others as it is written only where that is
// allowed to matter: never while it is written. Its mode is polled all along the packing and the
// restore; a file counts as readable by others when it and every folder on its way are. The
// packer's output becomes a program everybody may run once it is complete, a moment before it
// takes its name: only a shorter one counts.
TEST_F(RestoreTransaction, UnderUmask022NothingIsReadableByOthersWhileItIsWritten) {
  app_testing::MakeLargeFolder(source_, 12, 8 << 20);
  const mode_t saved = ::umask(022);
  std::atomic<bool> done = false;
  std::atomic<int> seen = 0;
  std::vector<std::string> readable;
  std::vector<std::pair<std::string, uintmax_t>> readableOutput;
  const auto sizeOf = [&](const fs::path& relative) -> uintmax_t {
    std::error_code error;
    const uintmax_t size = fs::file_size(source_ / relative, error);
    return error ? 0 : size;
  };
  std::thread poller([&] {
    while (!done) {
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(run_, error);
           !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const fs::path relative = it->path().lexically_relative(run_);
        const bool packing = relative.filename().string().rfind(".资料.run.part-", 0) == 0;
        // A restored file below the staging folder, compared with its original.
        fs::path restored;
        for (auto part = std::next(relative.begin()); part != relative.end(); ++part)
          restored /= *part;
        const bool partial =
            packing || (static_cast<uintmax_t>(info.st_size) < sizeOf(restored) &&
                        relative.begin()->string().rfind(".资料.restoring-", 0) == 0);
        if (!partial || it->path() == copy_) continue;
        ++seen;
        bool open = (info.st_mode & S_IROTH) != 0;
        for (fs::path up = it->path().parent_path(); open && up != run_; up = up.parent_path()) {
          struct stat folder {};
          open = ::stat(up.c_str(), &folder) == 0 && (folder.st_mode & S_IXOTH) != 0;
        }
        if (!open) continue;
        if (packing) {
          readableOutput.emplace_back(relative.string(), static_cast<uintmax_t>(info.st_size));
        } else {
          readable.push_back(relative.string());
        }
      }
    }
  });
  Pack(source_);
  const uintmax_t packedSize = fs::file_size(copy_);
  const TTerminalRun run = Restore();
  done = true;
  poller.join();
  ::umask(saved);
  for (const auto& [name, size] : readableOutput)
    if (size < packedSize) readable.push_back(name);
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(Snapshot(folder_), Snapshot(source_));
  EXPECT_GT(seen, 0) << "no file was caught while it was written";
  EXPECT_EQ(readable, std::vector<std::string>{});
  EXPECT_EQ(fs::status(copy_).permissions(), fs::perms(0755)) << "the copy ends up a program";
}

// kill -9 at ten points of a large restore, from before the first file to near the end: each run
// leaves its staging folder, the next removes it, and one more run brings the folder back as it
// was packed with nothing else beside it.
TEST_F(RestoreTransaction, KilledAtTenPointsThenRunAgainComesBackWholeWithNothingElse) {
  app_testing::MakeLargeFolder(source_, 24, 4 << 20);
  Pack(source_);
  for (int point = 0; point < 10; ++point) {
    // Up to 81%: the bar on the terminal may lag behind the work a little.
    SCOPED_TRACE(std::to_string(point * 9) + "%");
    bool killed = false;
    const TTerminalRun run = Restore([&](pid_t pid, const std::string& output) {
      if (!killed && ShowedPercent(output, point * 9)) killed = ::kill(pid, SIGKILL) == 0;
    });
    EXPECT_TRUE(killed) << run.Output;
    EXPECT_FALSE(fs::exists(folder_)) << "a killed run never gives the folder its name";
    EXPECT_LE(NamesBeside(folder_).size(), 2u) << "one staging folder at most";
  }
  const TTerminalRun run = Restore();
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(Snapshot(folder_), Snapshot(source_));
  EXPECT_EQ(NamesBeside(folder_), std::vector<std::string>{"资料.run"});
}

// Ctrl-C typed half-way, a polite kill and a hang-up: the run stops, removes what it made and
// ends with 2.
TEST_F(RestoreTransaction, StoppedOrHungUpHalfWayLeavesNothing) {
  app_testing::MakeLargeFolder(source_, 24, 4 << 20);
  Pack(source_);
  for (const int signal : {0, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == 0 ? "Ctrl-C typed" : strsignal(signal));
    bool sent = false;
    const TTerminalRun run = Restore([&](pid_t pid, const std::string& output) {
      if (sent || !ShowedPercent(output, 30)) return;
      sent = true;
      // The terminal's own Ctrl-C is SIGINT to its foreground group: the copy's own, which it
      // leads on a terminal of its own.
      ::kill(signal == 0 ? -pid : pid, signal == 0 ? SIGINT : signal);
    });
    EXPECT_TRUE(sent) << run.Output;
    EXPECT_EQ(run.ExitCode, 2) << run.Output;
    ExpectNothingLeft();
  }
}

// A disk that fills up (a small file system of its own in a mount namespace) and a folder the
// user may not write in: the box says so, in its own words, and nothing is left.
TEST_F(RestoreTransaction, AFullDiskOrAFolderNotWritableSaysSoAndLeavesNothing) {
  if (!Root()) GTEST_SKIP() << "mounting a small file system and changing user need root";
  app_testing::MakeLargeFolder(source_, 1, 3 << 20);
  Pack(source_);

  fs::permissions(run_, fs::perms(0755));
  const TTerminalRun refused = Restore({}, kPlainUser);
  EXPECT_EQ(refused.ExitCode, 2) << refused.Output;
  EXPECT_NE(refused.Output.find("磁盘已满或没有写入权限！"), std::string::npos) << refused.Output;
  ExpectNothingLeft();

  // A chroot whose root is no mount point has no mount namespace of its own to give.
  if (app_testing::RunCommand("unshare -m true") != 0)
    GTEST_SKIP() << "no mount namespace here for the full disk: unshare -m fails";
  const fs::path small = dir_.Path() / "small";
  fs::create_directories(small);
  // The copy fits; its folder (3 MB) does not.
  const uintmax_t room = fs::file_size(copy_) + (1 << 20);
  const std::string script =
      "mount -t tmpfs -o size=" + std::to_string(room) + " zr-small " + Quote(small) +
      " || exit 97; cp " + Quote(copy_) + " " + Quote(small) + " && " + Quote(small / "资料.run") +
      " --terminal; rc=$?; echo; echo left:; ls -A " + Quote(small) + "; exit $rc";
  const TTerminalRun full =
      RunOnTerminal("/usr/bin/unshare", {"-m", "sh", "-c", script}, {kPassword}, nullptr);
  if (full.ExitCode == 97) GTEST_SKIP() << "no small file system here: " << full.Output;
  EXPECT_EQ(full.ExitCode, 2) << full.Output;
  EXPECT_NE(full.Output.find("磁盘已满或没有写入权限！"), std::string::npos) << full.Output;
  EXPECT_NE(full.Output.find("left:\r\n资料.run\r\n"), std::string::npos) << full.Output;
}

}  // namespace
