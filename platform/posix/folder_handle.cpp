#include "platform/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_faults.h"
#include "platform/file_paths.h"
#include "platform/posix/stat_status.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// A name for the system: refused (EINVAL) unless it is one name.
bool OsName(std::string_view name, std::string& osName) {
  if (!IsSingleName(name)) {
    errno = EINVAL;
    return false;
  }
  osName = ToOsPath(name);
  return true;
}

std::string ChildPath(const std::string& parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  std::string path = parent;
  if (path.back() != '\\') path += '\\';
  path += name;
  return path;
}

TFolderId IdOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool IdOf(int fd, TFolderId& id) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  id = IdOf(info);
  return true;
}

// The names in an open folder. The listing reads through a second descriptor that shares the
// folder's position, so it starts from the beginning every time.
std::optional<std::vector<std::string>> List(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    errno = error;
    return std::nullopt;
  }
  return names;
}

// A folder inside parent opened for removing its content: a folder that holds its content back
// from its owner (no read, write or search for the owner) is given them first, through a change
// that never follows a link.
int OpenForRemoval(int parent, const char* name) {
  int fd = ::openat(parent, name, kFolderFlags | O_NOFOLLOW);
  if (fd < 0 && errno == EACCES && ::fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
    fd = ::openat(parent, name, kFolderFlags | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
  return fd;
}

// Removes everything below the folder open as fd (named name in parent), then the folder.
// Only one folder of the tree is open at a time, however deep it goes: the way back up is
// the folder's "..", checked to be the folder that was left.
bool RemoveTreeAt(int parent, const std::string& name) {
  struct TLevel {
    std::string name;
    std::vector<std::string> pending;
    TFolderId id;
  };
  int current = OpenForRemoval(parent, name.c_str());
  if (current < 0) return false;
  std::vector<TLevel> levels;
  {
    TLevel top{name, {}, {}};
    auto names = List(current);
    if (!names || !IdOf(current, top.id)) {
      ::close(current);
      return false;
    }
    top.pending = std::move(*names);
    levels.push_back(std::move(top));
  }
  bool whole = true;
  while (!levels.empty()) {
    TLevel& level = levels.back();
    if (!level.pending.empty()) {
      const std::string child = std::move(level.pending.back());
      level.pending.pop_back();
      if (::unlinkat(current, child.c_str(), 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR) {
        whole = false;
        continue;
      }
      const int below = OpenForRemoval(current, child.c_str());
      TLevel next{child, {}, {}};
      std::optional<std::vector<std::string>> names;
      if (below >= 0) names = List(below);
      if (below < 0 || !names || !IdOf(below, next.id)) {
        if (below >= 0) ::close(below);
        whole = false;
        continue;
      }
      next.pending = std::move(*names);
      ::close(current);
      current = below;
      levels.push_back(std::move(next));
      continue;
    }
    const std::string done = std::move(level.name);
    levels.pop_back();
    if (levels.empty()) {
      ::close(current);
      return ::unlinkat(parent, done.c_str(), AT_REMOVEDIR) == 0 && whole;
    }
    const int up = ::openat(current, "..", kFolderFlags);
    ::close(current);
    TFolderId id;
    if (up < 0 || !IdOf(up, id) || !(id == levels.back().id)) {
      // The tree was moved while it was emptied: stop rather than remove anything elsewhere.
      if (up >= 0) ::close(up);
      errno = ESTALE;
      return false;
    }
    current = up;
    if (::unlinkat(current, done.c_str(), AT_REMOVEDIR) != 0) whole = false;
  }
  return whole;
}

// Renames without replacing on a file system that refuses to be asked for it (EINVAL from
// renameat2). A file or link gets its new name as a second hard link, which the system makes
// only where the name is free, and loses the old one: nothing is ever replaced, and for a moment
// the data have both names. A folder cannot be linked: an empty folder is made at the new name
// (only where it is free) and the folder renamed over it, so at worst an empty folder that
// someone put there in between is replaced, never anything with content, a file or a link.
bool RenameWithoutReplacingByHand(int from, const char* name, int to, const char* newName) {
  struct stat info {};
  if (::fstatat(from, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    if (::linkat(from, name, to, newName, 0) != 0) return false;
    ::unlinkat(from, name, 0);
    return true;
  }
  if (::mkdirat(to, newName, S_IRWXU) != 0) return false;
  if (::renameat(from, name, to, newName) == 0) return true;
  const int error = errno;
  ::unlinkat(to, newName, AT_REMOVEDIR);
  errno = error;
  return false;
}

}  // namespace

bool IsSingleName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

// Bytes: the system form and the operating system's differ only in the separator.
size_t OsNameLength(std::string_view name) { return name.size(); }

TFolderHandle::~TFolderHandle() { Close(); }

TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void TFolderHandle::Close() {
  if (handle_ >= 0) ::close(Fd(handle_));
  handle_ = -1;
}

TFolderHandle TFolderHandle::Open(const std::string& path) {
  const std::string osPath = path.empty() ? "." : ToOsPath(path);
  const int fd = ::open(osPath.c_str(), kFolderFlags);
  return fd < 0 ? TFolderHandle() : TFolderHandle(fd, path);
}

bool TFolderHandle::IsOpen() const { return handle_ >= 0; }

TFolderId TFolderHandle::Id() const {
  TFolderId id;
  IdOf(Fd(handle_), id);
  return id;
}

TNameLimits TFolderHandle::NameLimits() const {
  TNameLimits limits;
  const long name = ::fpathconf(Fd(handle_), _PC_NAME_MAX);
  const long path = ::fpathconf(Fd(handle_), _PC_PATH_MAX);
  if (name > 0) limits.Name = static_cast<size_t>(name);
  if (path > 0) limits.Path = static_cast<size_t>(path);
  return limits;
}

std::optional<TFileStatus> TFolderHandle::Status() const {
  struct stat info {};
  if (::fstat(Fd(handle_), &info) != 0) return std::nullopt;
  return StatusOf(info);
}

TFolderHandle TFolderHandle::OpenFolder(std::string_view name) const {
  std::string osName;
  if (!OsName(name, osName)) return {};
  const int fd = ::openat(Fd(handle_), osName.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd >= 0) return TFolderHandle(fd, ChildPath(path_, name));
  // A link refused here reads as "not a folder"; callers are told it was a link.
  struct stat info {};
  if (errno == ENOTDIR && ::fstatat(Fd(handle_), osName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(info.st_mode))
    errno = ELOOP;
  return {};
}

TFolderHandle TFolderHandle::OpenParent() const {
  const int fd = ::openat(Fd(handle_), "..", kFolderFlags);
  return fd < 0 ? TFolderHandle() : TFolderHandle(fd, ExtractFileDir(path_));
}

bool TFolderHandle::MakeFolder(std::string_view name) const {
  std::string osName;
  return OsName(name, osName) && ::mkdirat(Fd(handle_), osName.c_str(), S_IRWXU) == 0;
}

THandle TFolderHandle::CreateFile(std::string_view name) const {
  std::string osName;
  if (!OsName(name, osName)) return kInvalidHandle;
  const int fd = ::openat(Fd(handle_), osName.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return kInvalidHandle;
  if (TFileFaults* faults = FileFaults()) faults->Opened(ChildPath(path_, name), fd);
  return fd;
}

THandle TFolderHandle::OpenFile(std::string_view name) const {
  std::string osName;
  if (!OsName(name, osName)) return kInvalidHandle;
  // No waiting on a fifo planted under the name: it is refused below like a folder.
  const int fd =
      ::openat(Fd(handle_), osName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kInvalidHandle;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return kInvalidHandle;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file, and clearing it cost two calls
  // per file to a packer of many small ones.
  if (TFileFaults* faults = FileFaults()) faults->Opened(ChildPath(path_, name), fd);
  return fd;
}

bool TFolderHandle::MakeLink(std::string_view target, std::string_view name) const {
  std::string osName;
  if (!OsName(name, osName)) return false;
  const std::string text(target);
  return ::symlinkat(text.c_str(), Fd(handle_), osName.c_str()) == 0;
}

bool TFolderHandle::Rename(std::string_view name, const TFolderHandle& to, std::string_view newName,
                           TReplace replace) const {
  std::string osName;
  std::string osNewName;
  if (!OsName(name, osName) || !OsName(newName, osNewName)) return false;
  const unsigned flags = replace == TReplace::Never ? RENAME_NOREPLACE : 0;
  if (::renameat2(Fd(handle_), osName.c_str(), Fd(to.handle_), osNewName.c_str(), flags) == 0)
    return true;
  if (errno != EINVAL || flags == 0) return false;
  return RenameWithoutReplacingByHand(Fd(handle_), osName.c_str(), Fd(to.handle_),
                                      osNewName.c_str());
}

bool TFolderHandle::Remove(std::string_view name) const {
  std::string osName;
  return OsName(name, osName) && ::unlinkat(Fd(handle_), osName.c_str(), 0) == 0;
}

bool TFolderHandle::RemoveFolder(std::string_view name) const {
  std::string osName;
  return OsName(name, osName) && ::unlinkat(Fd(handle_), osName.c_str(), AT_REMOVEDIR) == 0;
}

bool TFolderHandle::RemoveTree(std::string_view name) const {
  std::string osName;
  return OsName(name, osName) && RemoveTreeAt(Fd(handle_), osName);
}

std::optional<TFileStatus> TFolderHandle::Status(std::string_view name) const {
  std::string osName;
  struct stat info {};
  if (!OsName(name, osName) ||
      ::fstatat(Fd(handle_), osName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return StatusOf(info);
}

std::optional<std::vector<std::string>> TFolderHandle::Names() const {
  auto names = List(Fd(handle_));
  if (names)
    for (std::string& name : *names) name = FromOsPath(name);
  return names;
}

bool TFolderHandle::SetLinkModifiedTimeUtc(std::string_view name, int64_t seconds) const {
  std::string osName;
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return OsName(name, osName) &&
         ::utimensat(Fd(handle_), osName.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TFolderHandle::SetPermissions(uint32_t mode) const {
  return ::fchmod(Fd(handle_), static_cast<mode_t>(mode & 0777)) == 0;
}

bool TFolderHandle::SetModifiedTimeUtc(int64_t seconds) const {
  return ::SetModifiedTimeUtc(static_cast<THandle>(handle_), seconds) == 0;
}

bool TFolderHandle::SetModifiedTimeDos(int32_t dosDateTime) const {
  const int error = FileSetDate(static_cast<THandle>(handle_), dosDateTime);
  errno = error;
  return error == 0;
}
