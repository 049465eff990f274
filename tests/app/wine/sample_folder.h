#pragma once
// The folder the Windows tests pack: Chinese names, folders in folders, an empty folder and a
// 5 MB file, each with a time of its own; and what a restored tree holds, to compare it with.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace wine_testing {

// Relative path -> kind, bytes and modification time (seconds).
using TTree = std::map<std::string, std::string>;

inline TTree Snapshot(const std::filesystem::path& root) {
  TTree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info {};
    stat(entry.path().c_str(), &info);
    const std::string key = std::filesystem::relative(entry.path(), root).string();
    const std::string time = std::to_string(info.st_mtime);
    tree[key] = entry.is_directory()
                    ? "dir " + time
                    : "file " + time + " " + testing_support::ReadFile(entry.path());
  }
  return tree;
}

inline void SetTime(const std::filesystem::path& path, int64_t seconds) {
  const auto since = std::chrono::seconds(seconds) -
                     std::chrono::duration_cast<std::chrono::seconds>(
                         std::filesystem::file_time_type::clock::now().time_since_epoch() -
                         std::chrono::system_clock::now().time_since_epoch());
  std::filesystem::last_write_time(path, std::filesystem::file_time_type(since));
}

// Chinese names, folders in folders, an empty folder and a 5 MB file, each with a time of
// its own.
inline void MakeFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "照片" / "二〇二四");
  std::filesystem::create_directories(folder / "空的文件夹");
  testing_support::WriteFile(folder / "说明.txt", "这是一个测试文件夹。\n");
  testing_support::WriteFile(folder / "照片" / "目录.txt", "相册\n");
  testing_support::WriteFile(folder / "照片" / "二〇二四" / "春节.txt", "新年快乐\n");
  std::string big(5 * 1024 * 1024, '\0');
  uint32_t x = 2463534242u;
  for (char& c : big) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x % 7 == 0 ? x >> 8 : 'a' + x % 3);  // compressible, not trivially
  }
  testing_support::WriteFile(folder / "大文件.bin", big);
  int64_t time = 1600000000;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    paths.push_back(entry.path());
  // Deepest first, so a folder's time is set after its content's.
  std::sort(paths.rbegin(), paths.rend());
  for (const std::filesystem::path& path : paths) SetTime(path, time += 86400 + 3);
}

}  // namespace wine_testing
