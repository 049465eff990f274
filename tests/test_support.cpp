/*
 * Implements the shared test helpers. TempDir makes a uniquely named directory and deletes it with
 * its contents when destroyed, and TimeZone swaps the TZ variable for its lifetime. The fixture
 * functions build paths from directories fixed at build time. ReadFile and WriteFile move whole
 * files as raw bytes and throw std::runtime_error when a file cannot be opened.
 */
#include "tests/test_support.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::random_device rd;
  // create_directory returns false when the name already exists, so a clash moves on to the next
  // random name. After 100 failures, construction throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("zr-test-" + std::to_string(rd()) + "-" + std::to_string(attempt));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  // Every step takes an error_code so that the destructor never throws. The walk stops at the
  // first error, and symlinks are skipped so that nothing outside the directory has its mode
  // changed.
  std::error_code ec;
  // Tests may leave read-only files behind; make everything writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink())
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string SharedFixture(const std::string& relative) {
  // ZR_SHARED_DIR must be defined when this file is compiled. An empty relative path names the
  // fixtures directory itself.
  return std::string(ZR_SHARED_DIR) + "/fixtures/" + relative;
}

bool HaveSharedFixtures() {
  std::error_code ec;
  // Any filesystem error counts as the fixtures being absent.
  return std::filesystem::is_directory(SharedFixture(""), ec);
}

std::string TestData(const std::string& relative) {
  return std::string(ZR_TEST_DATA_DIR) + "/" + relative;
}

TimeZone::TimeZone(const char* zone) {
  // An unset TZ leaves saved_ empty so that the destructor unsets TZ rather than setting it to an
  // empty string. After setenv, tzset makes the C time functions reread TZ at once.
  if (const char* old = std::getenv("TZ")) saved_ = old;
  ::setenv("TZ", zone, 1);
  ::tzset();
}

TimeZone::~TimeZone() {
  // tzset follows in both branches so that the restored zone takes effect immediately.
  if (saved_)
    ::setenv("TZ", saved_->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
