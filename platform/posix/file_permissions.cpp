#include "platform/file_permissions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_paths.h"

int FileSetPermissions(const std::string& fileName, uint32_t mode) {
  const std::string osPath = ToOsPath(fileName);
  // No following: a link planted where the file was expected must not pass the change on
  // (glibc refuses a link itself with EOPNOTSUPP).
  if (::fchmodat(AT_FDCWD, osPath.c_str(), static_cast<mode_t>(mode & 0777), AT_SYMLINK_NOFOLLOW) !=
      0)
    return errno;
  return 0;
}

int FileSetPermissions(THandle handle, uint32_t mode) {
  return ::fchmod(handle, static_cast<mode_t>(mode & 0777)) == 0 ? 0 : errno;
}

namespace {

// The process's mask, read where the kernel shows it; only without /proc is it set and put
// back, which a thread creating files at that instant could notice.
mode_t CreationMask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

uint32_t DefaultPermissions(bool folder) {
  return (folder ? 0777u : 0666u) & ~static_cast<uint32_t>(CreationMask());
}
