/*
 * Implements the file services on POSIX calls: names go through ToOsPath, failures are reported
 * through errno, and times are packed in the DOS date-time format. Opens, reads and writes let
 * installed file faults observe them or fail them, so a full disk or an error can be simulated.
 * Read-only is modelled as a regular file with no write bit at all, which FileOpen and FileCreate
 * refuse with EACCES even for the superuser. LastErrorText and LastFailureKind read errno, so they
 * must be called right after the call that failed.
 */
#include "platform/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/file_faults.h"
#include "platform/file_paths.h"

namespace {

bool StatPath(const std::string& path, struct stat& info) {
  return ::stat(ToOsPath(path).c_str(), &info) == 0;
}

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// A file without any write permission is read-only for everybody, the superuser included,
// as the read-only attribute is elsewhere.
bool IsReadOnlyFile(const std::string& osPath) {
  struct stat info;
  return ::stat(osPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & kAnyWrite) == 0;
}

// Refuses directories, which the operating system would open for reading.
THandle Checked(int fd) {
  struct stat info;
  // A failed fstat leaves the descriptor as it was opened; only a descriptor proven to be a
  // directory is closed.
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return kInvalidHandle;
  }
  return fd;
}

// Tells installed faults about a file that was opened.
THandle Announced(const std::string& fileName, THandle handle) {
  // Faults hear only of opens that succeeded.
  if (TFileFaults* faults = FileFaults(); faults && handle >= 0) faults->Opened(fileName, handle);
  return handle;
}

// Lets installed faults fail or shorten a transfer; false (errno set) when it fails.
bool TransferAllowed(int (TFileFaults::*check)(THandle, int32_t&), THandle handle, int32_t& count) {
  TFileFaults* faults = FileFaults();
  if (!faults) return true;
  // The check may lower count to shorten the transfer; a non-zero result is the errno to report.
  const int error = (faults->*check)(handle, count);
  if (error == 0) return true;
  errno = error;
  return false;
}

uint32_t DosFromTm(const std::tm& tm) {
  // Years outside 1980 to 2107 are clamped to the format's limits: before 1980 gives 1 January
  // 1980 00:00:00, and after 2107 gives 31 December 2107 23:59:58.
  if (tm.tm_year + 1900 < 1980) return (0u << 9 | 1u << 5 | 1u) << 16;
  if (tm.tm_year + 1900 > 2107)
    return (127u << 9 | 12u << 5 | 31u) << 16 | 23u << 11 | 59u << 5 | 29u;
  // Example: 15 March 2024 10:30:45 packs as the date 44<<9 | 3<<5 | 15 and the time 10<<11 |
  // 30<<5 | 22, since seconds are stored halved and 45 becomes 22.
  const auto date =
      static_cast<uint32_t>((tm.tm_year + 1900 - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  const auto time = static_cast<uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return date << 16 | time;
}

int32_t LocalDosTime(time_t seconds) {
  std::tm tm{};
  // -1 when the seconds cannot be converted to local time.
  if (!::localtime_r(&seconds, &tm)) return -1;
  return static_cast<int32_t>(DosFromTm(tm));
}

// False for a value that names no calendar date-time.
bool TimeFromDos(int32_t dosDateTime, timespec& result) {
  const auto value = static_cast<uint32_t>(dosDateTime);
  std::tm tm{};
  // Unpacks the fields that DosFromTm packs; seconds come back doubled, in two-second steps.
  tm.tm_year = static_cast<int>((value >> 25) + 1980 - 1900);
  tm.tm_mon = static_cast<int>((value >> 21) & 15) - 1;
  tm.tm_mday = static_cast<int>((value >> 16) & 31);
  tm.tm_hour = static_cast<int>((value >> 11) & 31);
  tm.tm_min = static_cast<int>((value >> 5) & 63);
  tm.tm_sec = static_cast<int>((value & 31) * 2);
  // Lets mktime decide daylight saving from the local rules.
  tm.tm_isdst = -1;
  // Keeps the fields as decoded for comparison after mktime rewrites tm; an hour of 24 to 31, a
  // minute of 60 to 63 or a second of 60 to 62 fits the bit fields but is refused below.
  const std::tm asked = tm;
  const time_t seconds = ::mktime(&tm);
  // mktime normalises 30 February into March; such a value is refused instead.
  if (seconds == static_cast<time_t>(-1) || tm.tm_mday != asked.tm_mday ||
      tm.tm_mon != asked.tm_mon || asked.tm_hour > 23 || asked.tm_min > 59 || asked.tm_sec > 59)
    return false;
  result.tv_sec = seconds;
  result.tv_nsec = 0;
  return true;
}

}  // namespace

THandle FileOpen(const std::string& fileName, uint16_t mode) {
  const std::string osPath = ToOsPath(fileName);
  // Only the low two bits of mode choose the access; O_CLOEXEC keeps the descriptor out of child
  // processes.
  int flags = O_CLOEXEC;
  switch (mode & 3) {
    case fmOpenRead:
      flags |= O_RDONLY;
      break;
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      errno = EINVAL;
      return kInvalidHandle;
  }
  // Checked before the open, because the superuser's open would otherwise succeed on a file with
  // no write bit.
  if ((mode & 3) != fmOpenRead && IsReadOnlyFile(osPath)) {
    errno = EACCES;
    return kInvalidHandle;
  }
  return Announced(fileName, Checked(::open(osPath.c_str(), flags)));
}

THandle FileCreate(const std::string& fileName) {
  const std::string osPath = ToOsPath(fileName);
  // A read-only file is never truncated; any other file is created or emptied, with 0666 trimmed
  // by the umask.
  if (IsReadOnlyFile(osPath)) {
    errno = EACCES;
    return kInvalidHandle;
  }
  // No directory check: the system refuses to open one for writing (EISDIR).
  return Announced(fileName, ::open(osPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

// A negative handle does nothing; faults are told of the close whatever close returned.
void FileClose(THandle handle) {
  if (handle < 0) return;
  ::close(handle);
  if (TFileFaults* faults = FileFaults()) faults->Closed(handle);
}

int32_t FileRead(THandle handle, void* buffer, int32_t count) {
  // Faults may fail the read or lower count once, before any byte is read.
  if (!TransferAllowed(&TFileFaults::BeforeRead, handle, count)) return -1;
  int32_t done = 0;
  // Loops until count bytes or end of file; an error after some bytes returns the partial count,
  // so 100 asked, 60 read and then an error gives 60.
  while (done < count) {
    const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? done : -1;
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t FileWrite(THandle handle, const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    // Installed faults are asked before every write the system is asked for, as a disk that
    // fills up takes part of a write and refuses the next one with its reason.
    int32_t allowed = count - done;
    if (!TransferAllowed(&TFileFaults::BeforeWrite, handle, allowed)) return done > 0 ? done : -1;
    const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, allowed);
    if (n < 0 && errno == EINTR) continue;
    // A write that places no byte counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) return done > 0 ? done : -1;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t FileSeek(THandle handle, int64_t offset, int origin) {
  // Origins 0, 1 and 2 map to the start, the current position and the end.
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) {
    errno = EINVAL;
    return -1;
  }
  // Returns the new offset, or -1 with errno set by lseek.
  return ::lseek(handle, static_cast<off_t>(offset), kWhence[origin]);
}

bool FileTruncate(THandle handle, int64_t size) {
  return ::ftruncate(handle, static_cast<off_t>(size)) == 0;
}

bool FlushFileBuffers(THandle handle) { return ::fsync(handle) == 0; }

std::string LastErrorText() { return std::strerror(errno); }

// Sorts errno into the kinds that callers act on; EFBIG and EDQUOT count as a full disk, and
// ENOTEMPTY as a name already taken.
TFailureKind LastFailureKind() {
  switch (errno) {
    case 0:
      return TFailureKind::None;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return TFailureKind::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return TFailureKind::NoPermission;
    case EEXIST:
    case ENOTEMPTY:
      return TFailureKind::NameTaken;
    case ENOENT:
      return TFailureKind::NotFound;
    case ENAMETOOLONG:
      return TFailureKind::NameTooLong;
    case ELOOP:
      return TFailureKind::ThroughLink;
    default:
      return TFailureKind::Other;
  }
}

// stat follows links, so a link to a file counts as a file and a dangling link as no file at all.
bool FileExists(const std::string& fileName) {
  struct stat info;
  return StatPath(fileName, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& directory) {
  struct stat info;
  return StatPath(directory, info) && S_ISDIR(info.st_mode);
}

bool CreateDir(const std::string& directory) {
  // The 0777 is trimmed by the process umask.
  return ::mkdir(ToOsPath(directory).c_str(), 0777) == 0;
}

bool RemoveDir(const std::string& directory) { return ::rmdir(ToOsPath(directory).c_str()) == 0; }

bool DeleteFile(const std::string& fileName) {
  struct stat info;
  const std::string osPath = ToOsPath(fileName);
  // lstat does not follow, so a link to a folder is removed as a link, while a real folder is
  // refused with EISDIR.
  if (::lstat(osPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::unlink(osPath.c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return ::rename(ToOsPath(oldName).c_str(), ToOsPath(newName).c_str()) == 0;
}

bool DeleteTree(const std::string& directory) {
  namespace fs = std::filesystem;
  const fs::path root(ToOsPath(directory));
  std::error_code ec;
  // symlink_status does not follow, so a link to a folder returns false and only a real folder
  // tree is removed.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return false;
  // A directory marked read-only would keep its entries; open them all for deletion first.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links to folders are skipped, so no permission outside the tree is changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // Errors from the permission pass are dropped; success depends only on remove_all and on the
  // root no longer existing.
  ec.clear();
  fs::remove_all(root, ec);
  return !ec && !fs::exists(fs::symlink_status(root, ec));
}

// Maps POSIX state onto DOS attributes: every non-folder is faArchive, no write bit gives
// faReadOnly, and a name starting with a dot gives faHidden; -1 when stat fails.
int32_t FileGetAttr(const std::string& fileName) {
  struct stat info;
  if (!StatPath(fileName, info)) return -1;
  int32_t attributes = 0;
  if (S_ISDIR(info.st_mode))
    attributes |= faDirectory;
  else
    attributes |= faArchive;
  if ((info.st_mode & kAnyWrite) == 0) attributes |= faReadOnly;
  const std::string name = ExtractFileName(ExcludeTrailingBackslash(fileName));
  // Example: ".profile" is hidden, while "." (one character) and ".." are not.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= faHidden;
  return attributes;
}

int FileSetAttr(const std::string& fileName, int32_t attributes) {
  struct stat info;
  const std::string osPath = ToOsPath(fileName);
  if (::stat(osPath.c_str(), &info) != 0) return errno;
  // Clearing faReadOnly gives back only the owner's write bit, and only when no write bit was set;
  // other attribute bits are not looked at.
  mode_t mode = info.st_mode & 07777;
  if (attributes & faReadOnly)
    mode &= ~kAnyWrite;
  else if ((mode & kAnyWrite) == 0)
    mode |= S_IWUSR;
  // No chmod when nothing would change, so a file the caller does not own still succeeds when its
  // attribute already matches.
  if (mode == (info.st_mode & 07777)) return 0;
  return ::chmod(osPath.c_str(), mode) == 0 ? 0 : errno;
}

int32_t FileAge(const std::string& fileName) {
  struct stat info;
  // A folder has no age here and gives -1, as a missing file does.
  if (!StatPath(fileName, info) || S_ISDIR(info.st_mode)) return -1;
  return LocalDosTime(info.st_mtime);
}

int32_t FileGetDate(THandle handle) {
  struct stat info;
  if (handle < 0 || ::fstat(handle, &info) != 0) return -1;
  return LocalDosTime(info.st_mtime);
}

int FileSetDate(const std::string& fileName, int32_t dosDateTime) {
  // UTIME_OMIT keeps the access time, so only the modification time is set.
  timespec times[2] = {{0, UTIME_OMIT}, {}};
  // A DOS value that names no real date, such as 30 February, is refused with EINVAL before
  // anything is changed.
  if (!TimeFromDos(dosDateTime, times[1])) return EINVAL;
  return ::utimensat(AT_FDCWD, ToOsPath(fileName).c_str(), times, 0) == 0 ? 0 : errno;
}

int FileSetDate(THandle handle, int32_t dosDateTime) {
  timespec times[2] = {{0, UTIME_OMIT}, {}};
  if (!TimeFromDos(dosDateTime, times[1])) return EINVAL;
  return ::futimens(handle, times) == 0 ? 0 : errno;
}

int SetModifiedTimeUtc(const std::string& path, int64_t seconds, bool ofLink) {
  // Seconds since the epoch in UTC; ofLink sets the time of the link itself instead of its
  // target's.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  const int flags = ofLink ? AT_SYMLINK_NOFOLLOW : 0;
  return ::utimensat(AT_FDCWD, ToOsPath(path).c_str(), times, flags) == 0 ? 0 : errno;
}

int SetModifiedTimeUtc(THandle handle, int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return ::futimens(handle, times) == 0 ? 0 : errno;
}

std::string GetCurrentDir() {
  std::error_code ec;
  const auto path = std::filesystem::current_path(ec);
  // An empty string when the current folder cannot be read, for example after it was removed.
  return ec ? std::string() : FromOsPath(path.string());
}

bool SetCurrentDir(const std::string& directory) {
  return ::chdir(ToOsPath(directory).c_str()) == 0;
}

std::string ExecutablePath() {
  std::error_code ec;
  // /proc/self/exe is the kernel's link to the running program; the result is empty when it cannot
  // be read.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : FromOsPath(path.string());
}
