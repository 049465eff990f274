// The work of decryption runs ahead of the extraction: the keys of the AES entries to come are
// derived, and the first chunk of the next entry the traditional cipher locks is decrypted,
// while the current entry extracts. An archive made by 7zz mixes AES-256 and AES-128 entries
// (deflated and stored) with traditional-cipher ones (small, spanning several chunks, stored,
// and two under a second password) and unencrypted ones. It comes back exactly, whatever the run
// does with the entries whose starts were already read: a wrong password answered by the right
// one, a password that changes between entries, entries left out by the wildcards, an entry a
// handler skips, a run cancelled half-way (and run again).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "tests/test_support.h"
#include "tests/tools/tool_run.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Rows(int count, const std::string& tag) {
  std::string text;
  for (int i = 0; i < count; ++i) text += tag + " row " + std::to_string(i * 7919 % 10007) + "\n";
  return text;
}

std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// What 7zz is told for each group; it keeps the archive's entries in the order of their names.
struct Group {
  const char* options;  // cipher and level
  std::vector<std::string> files;
};

const std::map<std::string, std::string>& Sources() {
  static const std::map<std::string, std::string> sources = {
      {"a1.txt", Rows(9000, "a1")},  {"a2.txt", Rows(40, "a2")},    {"b.bin", Noise(20000, 1)},
      {"t.txt", Rows(3000, "t")},    {"a3.bin", Noise(70000, 2)},   {"p.txt", Rows(500, "p")},
      {"a4.txt", Rows(700, "a4")},   {"a5.txt", Rows(12000, "a5")}, {"a6.txt", Rows(5, "a6")},
      {"a7.txt", Rows(2500, "a7")},  {"a8.bin", Noise(40000, 3)},   {"z1.txt", Rows(30, "z1")},
      {"z2.txt", Rows(20000, "z2")}, {"z3.bin", Noise(100000, 4)},  {"z4.txt", Rows(800, "z4")},
      {"o1.txt", Rows(600, "o1")},   {"o2.txt", Rows(20, "o2")},    {"z5.txt", Rows(300, "z5")}};
  return sources;
}

const Group kGroups[] = {
    {"-psecret -mem=AES256", {"a1.txt", "a2.txt"}},
    {"-mx0", {"b.bin"}},
    {"-psecret -mem=ZipCrypto", {"t.txt", "z1.txt", "z2.txt", "z3.bin", "z4.txt"}},
    {"-pother -mem=ZipCrypto", {"o1.txt", "o2.txt"}},
    {"-psecret -mem=ZipCrypto -mx0", {"z5.txt"}},
    {"-psecret -mem=AES128 -mx0", {"a3.bin"}},
    {"", {"p.txt"}},
    {"-psecret -mem=AES256", {"a4.txt", "a5.txt", "a6.txt", "a7.txt"}},
    {"-psecret -mem=AES256 -mx0", {"a8.bin"}},
};

struct AheadCase {
  const char* name;
  // The one set before the run; the password question answers "other" to "secret" and
  // "secret" to anything else.
  const char* password;
  std::vector<std::string> wildcards;  // none: every entry
  const char* skipAtStart;             // a handler skips this entry, if any
  const char* cancelAfter;             // the run is cancelled once this entry is restored, if any
  std::set<std::string> restored;
  int asked;
};

void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.name; }

std::set<std::string> All() {
  std::set<std::string> names;
  for (const auto& [name, bytes] : Sources()) names.insert(name);
  return names;
}

std::set<std::string> AllBut(const std::string& left) {
  std::set<std::string> names = All();
  names.erase(left);
  return names;
}

// With every entry, the questions come at o1.txt (for "other") and at t.txt (back to "secret"),
// and at the first entry for a wrong password.
std::set<std::string> Through(const std::string& last) {
  std::set<std::string> names = All();
  names.erase(names.upper_bound(last), names.end());
  return names;
}

const AheadCase kCases[] = {
    {"RightPassword", "secret", {}, nullptr, nullptr, All(), 2},
    {"WrongThenRight", "wrong", {}, nullptr, nullptr, All(), 3},
    {"Wildcards",
     "secret",
     {"a1.txt", "a3.bin", "a6.txt", "p.txt", "z2.txt", "z4.txt"},
     nullptr,
     nullptr,
     {"a1.txt", "a3.bin", "a6.txt", "p.txt", "z2.txt", "z4.txt"},
     0},
    {"SkippedByHandler", "secret", {}, "a4.txt", nullptr, AllBut("a4.txt"), 2},
    {"SkippedAfterItsStartWasRead", "secret", {}, "z3.bin", nullptr, AllBut("z3.bin"), 2},
    {"OtherPasswordSkipped", "secret", {}, "o1.txt", nullptr, AllBut("o1.txt"), 2},
    {"Cancelled", "secret", {}, nullptr, "a2.txt", {"a1.txt", "a2.txt"}, 0},
    {"CancelledInTheTraditionalOnes", "secret", {}, nullptr, "z1.txt", Through("z1.txt"), 2},
};

class DecryptionAhead : public testing::TestWithParam<AheadCase> {
 protected:
  static void SetUpTestSuite() {
    if (!Have("7zz")) return;
    dir_ = new TempDir;
    fs::create_directories(dir_->Path() / "src");
    for (const auto& [name, bytes] : Sources()) WriteFile(dir_->Path() / "src" / name, bytes);
    for (const Group& group : kGroups) {
      std::string command =
          "cd " + Quote(*dir_ / "src") + " && 7zz a -tzip " + group.options + " ../mixed.zip";
      for (const std::string& file : group.files) command += " " + file;
      ASSERT_EQ(0, RunShell(command + " >/dev/null").exitCode) << command;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "7zz missing";
  }

  std::map<std::string, std::string> Restored() const {
    std::map<std::string, std::string> tree;
    if (!fs::exists(out_.Path())) return tree;
    for (const auto& item : fs::directory_iterator(out_.Path()))
      tree[item.path().filename().string()] = ReadFile(item.path());
    return tree;
  }
  void ExpectRestored(const std::set<std::string>& names) const {
    std::map<std::string, std::string> expected;
    for (const std::string& name : names) expected[name] = Sources().at(name);
    const auto restored = Restored();
    EXPECT_EQ(expected.size(), restored.size());
    for (const auto& [name, bytes] : expected) {
      const auto found = restored.find(name);
      ASSERT_NE(restored.end(), found) << name;
      EXPECT_TRUE(found->second == bytes) << name << " differs";
    }
  }

  static TempDir* dir_;
  TempDir out_;
};

TempDir* DecryptionAhead::dir_ = nullptr;

TEST_P(DecryptionAhead, RestoresWhatTheRunSelects) {
  const AheadCase& c = GetParam();
  TUnZip unzip;
  unzip.SetZipName(FromOsPath(*dir_ / "mixed.zip"));
  unzip.SetDestDir(FromOsPath(out_.Path().string()));
  unzip.OverwriteMode = TUZOverwriteMode::Always;
  unzip.Password = c.password;
  unzip.DoAll = c.wildcards.empty();
  int asked = 0;
  unzip.OnBadPassword = [&](TUnZip&, int32_t, std::string& password) {
    ++asked;
    password = password == "secret" ? "other" : "secret";
  };
  std::vector<std::string> failures;
  unzip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int32_t index) {
    failures.push_back("bad data in entry " + std::to_string(index));
  };
  unzip.OnSkippingFile = [&](TUnZip&, TSkipReason, const std::string& name, int32_t, bool&) {
    failures.push_back("skipped " + name);
  };
  unzip.OnStartUnZip = [&](TUnZip&, int32_t, std::string& name, bool& skip) {
    skip = c.skipAtStart && name.ends_with(c.skipAtStart);
  };
  bool cancelled = false;
  unzip.OnEndUnZip = [&](TUnZip&, int32_t, const std::string& name) {
    if (c.cancelAfter && name.ends_with(c.cancelAfter) && !cancelled) {
      cancelled = true;
      throw EUserCanceled("stopped by the test");
    }
  };
  for (const std::string& wildcard : c.wildcards) unzip.FilesList.push_back(wildcard);
  if (c.cancelAfter) {
    EXPECT_THROW(unzip.ExtractFiles(), EUserCanceled);
    EXPECT_TRUE(cancelled);
  } else {
    EXPECT_EQ(static_cast<int32_t>(c.restored.size()), unzip.ExtractFiles());
  }
  ExpectRestored(c.restored);
  EXPECT_EQ(c.asked, asked);
  EXPECT_TRUE(failures.empty()) << failures.front();
  if (!c.cancelAfter) return;
  // The same component runs again in full after the cancel.
  EXPECT_EQ(static_cast<int32_t>(Sources().size()), unzip.ExtractFiles());
  ExpectRestored(All());
}

INSTANTIATE_TEST_SUITE_P(Runs, DecryptionAhead, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
