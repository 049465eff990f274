#pragma once
// A private directory for the targets that need real files: the archive goes in, extractions
// go into a folder below it, and after every run the target can see what appeared where.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "platform/file_paths.h"

class TFuzzSandbox {
 public:
  TFuzzSandbox() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto candidate = base / ("zr-fuzz-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) {
        root_ = candidate;
        return;
      }
    }
    __builtin_trap();
  }
  ~TFuzzSandbox() { Remove(root_); }
  TFuzzSandbox(const TFuzzSandbox&) = delete;
  TFuzzSandbox& operator=(const TFuzzSandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }

  // Writes bytes to a file in the sandbox; returns its name in the system's form.
  std::string Write(const std::string& name, const uint8_t* data, size_t size) {
    const auto path = root_ / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) __builtin_trap();
    return FromOsPath(path.string());
  }

  // Removes a tree even when an extraction left read-only files and directories in it.
  static void Remove(const std::filesystem::path& path) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink())
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path, ec);
  }

 private:
  std::filesystem::path root_;
};
