// zipread on split archives written by Info-ZIP zip (-s): the set under its own part names
// (arch.z01, arch.z02, ..., arch.zip) and renamed to numbered parts (arch.001, arch.002, ...)
// must list like `unzip -Z1` lists the joined archive and extract to the tree that was packed,
// entries that cross part boundaries included; a missing part must end the run, not hang it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/tool_run.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// About 1 MB in nested folders: text that deflates well, bytes that do not, empty files and an
// empty folder, so that both stored and deflated data run over the 64 KiB parts.
void MakeTree(const fs::path& root) {
  uint32_t state = 20261212;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  const char* const dirs[] = {"", "docs/", "docs/old/", "data/", "资料/合同/"};
  for (const char* d : dirs) fs::create_directories(root / d);
  fs::create_directories(root / "empty folder");
  for (int i = 0; i < 40; ++i) {
    std::string bytes;
    const size_t size = i % 7 == 0 ? 0 : (next() % 60000) + (i % 5 == 0 ? 90000 : 100);
    if (i % 3 == 0) {
      for (size_t k = 0; k < size; ++k) bytes.push_back(static_cast<char>(next() & 0xFF));
    } else {
      while (bytes.size() < size)
        bytes += "word" + std::to_string(next() % 500) + (next() % 9 == 0 ? "\n" : " ");
      bytes.resize(size);
    }
    char name[64];
    std::snprintf(name, sizeof name, "%sfile%02d.%s", dirs[i % 5], i, i % 3 == 0 ? "bin" : "txt");
    WriteFile(root / name, bytes);
  }
}

class ZipreadSplit : public testing::Test {
 protected:
  void SetUp() override {
    if (!Have("zip") || !Have("unzip")) GTEST_SKIP() << "zip or unzip is not installed";
    tree_ = dir_.Path() / "tree";
    MakeTree(tree_);
    fs::create_directories(dir_.Path() / "split");
    ASSERT_EQ(RunShell("cd " + Quote(tree_.string()) + " && zip -q -r -s 64k " +
                       Quote(dir_ / "split/arch.zip") + " .")
                  .exitCode,
              0);
    parts_ = PartNames(dir_.Path() / "split");
    ASSERT_GT(parts_.size(), 10u);
  }
  // A run that waits for a disk for ever is cut off and counts as failed.
  RunResult Zipread(const std::string& arguments) {
    return RunShell("timeout 120 " + Quote(ToolPath("zipread")) + " " + arguments);
  }
  // arch.z01, arch.z02, ..., arch.zip: disk order.
  static std::vector<fs::path> PartNames(const fs::path& folder) {
    std::vector<fs::path> parts;
    for (int i = 1; fs::exists(folder / ("arch.z" + Two(i))); ++i)
      parts.push_back(folder / ("arch.z" + Two(i)));
    parts.push_back(folder / "arch.zip");
    return parts;
  }
  static std::string Two(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", i);
    return text;
  }
  // The same set as arch.001, arch.002, ...; the last part also keeps the name arch.zip.
  fs::path Numbered() {
    const fs::path folder = dir_.Path() / "numbered";
    fs::create_directories(folder);
    for (size_t i = 0; i < parts_.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "arch.%03zu", i + 1);
      fs::copy_file(parts_[i], folder / name);
    }
    fs::copy_file(parts_.back(), folder / "arch.zip");
    return folder / "arch.zip";
  }
  std::string Joined() {
    const std::string joined = dir_ / "joined.zip";
    EXPECT_EQ(RunShell("zip -q -s 0 --out " + Quote(joined) + " " + Quote(parts_.back().string()))
                  .exitCode,
              0);
    return joined;
  }

  TempDir dir_;
  fs::path tree_;
  std::vector<fs::path> parts_;
};

TEST_F(ZipreadSplit, BothKindsOfPartNamesListLikeTheJoinedArchive) {
  const RunResult peer = RunShell("unzip -Z1 " + Quote(Joined()));
  ASSERT_EQ(peer.exitCode, 0) << peer.err;
  for (const fs::path& set : {parts_.back(), Numbered()}) {
    const RunResult ours = Zipread("list " + Quote(set.string()));
    EXPECT_EQ(ours.exitCode, 0) << set << ": " << ours.err;
    EXPECT_EQ(ours.out, peer.out) << set;
  }
}

TEST_F(ZipreadSplit, BothKindsOfPartNamesExtractToThePackedTree) {
  const std::map<std::string, std::string> packed = TreeSnapshot(tree_);
  int kind = 0;
  for (const fs::path& set : {parts_.back(), Numbered()}) {
    const std::string out = dir_ / ("out" + std::to_string(kind++));
    const RunResult ours = Zipread("extract -d " + Quote(out) + " " + Quote(set.string()));
    EXPECT_EQ(ours.exitCode, 0) << set << ": " << ours.err;
    EXPECT_EQ(TreeSnapshot(out), packed) << set;
  }
}

TEST_F(ZipreadSplit, EncryptedSetExtractsWithItsPassword) {
  const fs::path folder = dir_.Path() / "secret";
  fs::create_directories(folder);
  ASSERT_EQ(RunShell("cd " + Quote(tree_.string()) + " && zip -q -r -s 64k -P 'pa ss' " +
                     Quote((folder / "arch.zip").string()) + " .")
                .exitCode,
            0);
  const std::string out = dir_ / "out";
  const RunResult ours =
      Zipread("extract -p 'pa ss' -d " + Quote(out) + " " + Quote((folder / "arch.zip").string()));
  EXPECT_EQ(ours.exitCode, 0) << ours.err;
  EXPECT_EQ(TreeSnapshot(out), TreeSnapshot(tree_));
}

TEST_F(ZipreadSplit, MissingPartEndsTheRunWithTheRefusal) {
  const fs::path numbered = Numbered();
  const std::string gap = "arch.z" + Two(3);
  fs::remove(dir_.Path() / "split" / gap);
  fs::remove(numbered.parent_path() / "arch.003");
  struct {
    fs::path set;
    std::string missing;
  } cases[] = {{parts_.back(), gap}, {numbered, "arch.003"}};
  int kind = 0;
  for (const auto& c : cases) {
    const std::string out = dir_ / ("out" + std::to_string(kind++));
    const RunResult ours = Zipread("extract -d " + Quote(out) + " " + Quote(c.set.string()));
    EXPECT_EQ(ours.exitCode, 2) << c.set;
    EXPECT_NE(ours.err.find("part not found: "), std::string::npos) << ours.err;
    EXPECT_NE(ours.err.find(c.missing), std::string::npos) << ours.err;
    const std::string last = "User canceled loading new disk.\n";
    ASSERT_GE(ours.err.size(), last.size());
    EXPECT_EQ(ours.err.substr(ours.err.size() - last.size()), last);
  }
}

}  // namespace
