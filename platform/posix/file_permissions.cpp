#include "platform/file_permissions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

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
