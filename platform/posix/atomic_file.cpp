/*
 * Replaces a file's content by writing a hidden temporary sibling and then renaming it over the
 * target, so readers see the old content or the new, never a mix. The temporary sits in the
 * target's own folder, which keeps the rename on one file system.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_paths.h"
#include "platform/random_bytes.h"

namespace {

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, const std::string& content, uint32_t mode) {
  const std::string target = ToOsPath(path);
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
  // Up to 100 random names are tried; only a name already taken (EEXIST) moves on to the next, and
  // any other failure ends the call.
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t tag = 0;
    if (!FillRandom(&tag, sizeof tag)) return false;
    char suffix[16];
    // Eight hex digits of the random tag: tag 0x1a2b gives ".00001a2b", so "a.txt" gets the
    // temporary ".a.txt.00001a2b".
    std::snprintf(suffix, sizeof suffix, ".%08x", tag);
    const std::string temporary = folder + "." + name + suffix;
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    // The mode is applied and the data synced before the rename, so the content has reached the
    // disk before the new name replaces the old one.
    const bool written =
        WriteAll(fd, content) && ::fchmod(fd, mode & 07777) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
  }
  return false;
}
