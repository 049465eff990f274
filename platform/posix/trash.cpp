#include "platform/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/file_paths.h"

namespace {

// An open directory handle, closed on every way out.
class TDirectory {
 public:
  TDirectory() = default;
  explicit TDirectory(int fd) : fd_(fd) {}
  ~TDirectory() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDirectory(TDirectory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TDirectory& operator=(TDirectory&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Fd() const { return fd_; }
  bool Open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The named directory below parent, made with mode 0700 when missing; never a link.
TDirectory OpenOrMake(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return TDirectory();
  return TDirectory(
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A Trash directory is the user's alone: a directory of theirs, reached through no link.
bool OwnedByUser(const TDirectory& directory) {
  struct stat status {};
  return directory.Open() && ::fstat(directory.Fd(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid();
}

// The path as .trashinfo keeps it: bytes outside the unreserved set escaped as in URLs.
std::string Escaped(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Moves source into the Trash open at trash: the .trashinfo first, claimed under a free name
// with O_EXCL, then the item renamed beside it without replacing anything; the info goes again
// when the rename fails. infoPath is what the info names as the item's place.
TTrashOutcome TrashInto(const TDirectory& trash, const std::string& source,
                        const std::string& infoPath) {
  const TDirectory files = OpenOrMake(trash.Fd(), "files");
  const TDirectory info = OpenOrMake(trash.Fd(), "info");
  if (!files.Open() || !info.Open()) return TTrashOutcome::NoTrash;
  const std::string base = source.substr(source.find_last_of('/') + 1);
  const std::string text =
      "[Trash Info]\nPath=" + Escaped(infoPath) + "\nDeletionDate=" + LocalTimeNow() + "\n";
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
    const std::string infoName = name + ".trashinfo";
    const int fd = ::openat(info.Fd(), infoName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return TTrashOutcome::NoTrash;
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (written &&
        ::renameat2(AT_FDCWD, source.c_str(), files.Fd(), name.c_str(), RENAME_NOREPLACE) == 0)
      return TTrashOutcome::Trashed;
    const int failure = written ? errno : EIO;
    ::unlinkat(info.Fd(), infoName.c_str(), 0);
    if (failure == EEXIST) continue;  // files/ holds that name without its info
    return failure == EXDEV ? TTrashOutcome::NoTrash : TTrashOutcome::Failed;
  }
  return TTrashOutcome::Failed;
}

std::optional<dev_t> DeviceOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return status.st_dev;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// $XDG_DATA_HOME, or ~/.local/share; empty when neither can be told.
std::string DataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

// The user's own Trash, when it lies on the item's filesystem (judged by the nearest part of
// its path that exists, since it is made on first use).
TTrashOutcome TrashAtHome(const std::string& source, dev_t device, bool& tried) {
  const std::string dataHome = DataHome();
  if (dataHome.empty()) return TTrashOutcome::NoTrash;
  std::string existing = dataHome + "/Trash";
  while (existing != "/" && !DeviceOf(existing)) existing = Parent(existing);
  if (DeviceOf(existing) != device) return TTrashOutcome::NoTrash;
  tried = true;
  // The data home's own parents are the user's business: made as mkdir -p would.
  for (size_t at = dataHome.find('/', 1);; at = dataHome.find('/', at + 1)) {
    const std::string prefix = at == std::string::npos ? dataHome : dataHome.substr(0, at);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return TTrashOutcome::NoTrash;
    if (at == std::string::npos) break;
  }
  const TDirectory data(::open(dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!data.Open()) return TTrashOutcome::NoTrash;
  const TDirectory trash = OpenOrMake(data.Fd(), "Trash");
  if (!OwnedByUser(trash)) return TTrashOutcome::NoTrash;
  return TrashInto(trash, source, source);
}

// The top directory of the item's filesystem: the highest folder above it on the same device.
std::string TopDirectory(const std::string& source, dev_t device) {
  std::string top = Parent(source);
  while (top != "/" && DeviceOf(Parent(top)) == device) top = Parent(top);
  return top;
}

// The filesystem's own Trash: $topdir/.Trash/$uid when the administrator made .Trash a sticky
// folder that is no link, else $topdir/.Trash-$uid.
TTrashOutcome TrashAtTop(const std::string& source, dev_t device) {
  const std::string top = TopDirectory(source, device);
  const TDirectory topDir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!topDir.Open()) return TTrashOutcome::NoTrash;
  const std::string relative = source.substr(top == "/" ? 1 : top.size() + 1);
  const std::string uid = std::to_string(::getuid());
  struct stat shared {};
  if (::fstatat(topDir.Fd(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
    const TDirectory sharedDir(
        ::openat(topDir.Fd(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const TDirectory mine = sharedDir.Open() ? OpenOrMake(sharedDir.Fd(), uid) : TDirectory();
    if (OwnedByUser(mine)) {
      const TTrashOutcome outcome = TrashInto(mine, source, relative);
      if (outcome != TTrashOutcome::NoTrash) return outcome;
    }
  }
  const TDirectory own = OpenOrMake(topDir.Fd(), ".Trash-" + uid);
  if (!OwnedByUser(own)) return TTrashOutcome::NoTrash;
  return TrashInto(own, source, relative);
}

// The item's absolute path with its parents' links resolved; the item itself is not followed.
std::string AbsoluteItemPath(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : trimmed.substr(0, slash);
  char* resolved = ::realpath(parent.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out = resolved;
  std::free(resolved);
  const std::string name = trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return out == "/" ? "/" + name : out + "/" + name;
}

}  // namespace

TTrashOutcome MoveToTrash(const std::string& path) {
  const std::string source = AbsoluteItemPath(ToOsPath(path));
  if (source.empty() || source == "/") return TTrashOutcome::Failed;
  const std::optional<dev_t> device = DeviceOf(source);
  if (!device) return TTrashOutcome::Failed;
  bool triedHome = false;
  const TTrashOutcome home = TrashAtHome(source, *device, triedHome);
  if (triedHome) return home == TTrashOutcome::NoTrash ? TrashAtTop(source, *device) : home;
  return TrashAtTop(source, *device);
}
