#pragma once
// Helpers shared by the tests: temporary directories, fixture paths and the time zone.

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file of ../shared/fixtures beside the clone. Those real archives of old tools lie only beside
// our own clones and CI's: a test that reads them starts with SKIP_WITHOUT_SHARED_FIXTURES().
std::string SharedFixture(const std::string& relative);
bool HaveSharedFixtures();
// A file checked in under tests/data.
std::string TestData(const std::string& relative);

// Sets TZ for this process and the programs it starts, and puts the old value back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone);
  ~TimeZone();
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testing_support

#define SKIP_WITHOUT_SHARED_FIXTURES()                                                         \
  do {                                                                                         \
    if (!testing_support::HaveSharedFixtures())                                                \
      GTEST_SKIP() << "../shared/fixtures is not beside this clone (real archives of old DOS " \
                      "tools, kept on our own machines and in CI)";                            \
  } while (false)
