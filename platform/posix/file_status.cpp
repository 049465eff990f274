#include "platform/file_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_paths.h"
#include "platform/posix/stat_status.h"

namespace {

TFileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return TFileKind::Regular;
  if (S_ISDIR(mode)) return TFileKind::Directory;
  if (S_ISLNK(mode)) return TFileKind::SymbolicLink;
  return TFileKind::Other;
}

}  // namespace

TFileStatus StatusOf(const struct stat& info) {
  // Asked once: the programs never change the user they run as, and a folder of many files
  // would otherwise cost a call per file.
  static const uid_t user = ::geteuid();
  return TFileStatus{KindOf(info.st_mode), static_cast<uint32_t>(info.st_mode),
                     static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<uint64_t>(info.st_size),
                     info.st_uid == user};
}

std::optional<TFileStatus> LinkStatus(const std::string& path) {
  struct stat info {};
  if (::lstat(ToOsPath(path).c_str(), &info) != 0) return std::nullopt;
  return StatusOf(info);
}

std::optional<std::string> ReadLinkTarget(const std::string& path) {
  const std::string osPath = ToOsPath(path);
  struct stat info {};
  if (::lstat(osPath.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  // The size lstat gives may be stale by the time the link is read; a longer buffer tells.
  std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
  for (;;) {
    const ssize_t got = ::readlink(osPath.c_str(), target.data(), target.size());
    if (got < 0) return std::nullopt;
    if (static_cast<size_t>(got) < target.size()) {
      target.resize(static_cast<size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

bool CreateSymbolicLink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), ToOsPath(path).c_str()) == 0;
}
