#include "platform/removable_medium.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "platform/file_paths.h"

bool IsRemovableMedium(const std::string& path) {
  namespace fs = std::filesystem;
  struct stat info;
  if (::stat(ToOsPath(path).c_str(), &info) != 0) return false;
  const fs::path link = "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" +
                        std::to_string(minor(info.st_dev));
  std::error_code ec;
  fs::path device = fs::canonical(link, ec);
  if (ec) return false;  // not a block device: tmpfs, overlay, network
  // The flag lives on the whole disk, one level above a partition.
  if (fs::exists(device / "partition", ec)) device = device.parent_path();
  std::ifstream flag(device / "removable");
  char value = '0';
  return flag >> value && value == '1';
}
