/*
 * Puts the platform's portable file calls onto Win32. UTF-8 names become wide paths through
 * WidePath, and a THandle carries the native HANDLE's bits. Most failures leave the system's last
 * error for LastErrorText and LastFailureKind to read, while the time and attribute setters return
 * the error number instead. Every open or create is reported to installed faults through
 * Announced, and every read or write asks TransferAllowed first. FileClose tells the faults when a
 * handle is gone. Where Windows and Linux differ, the Linux behaviour is kept: read-only files are
 * refused for writing yet can be deleted, and trees are removed without entering links.
 */
#include "platform/file_services.h"

#include <cerrno>

#include "platform/file_faults.h"
#include "platform/file_paths.h"
#include "platform/win32/file_time.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

HANDLE Native(THandle handle) { return reinterpret_cast<HANDLE>(handle); }
THandle Wrapped(HANDLE handle) { return reinterpret_cast<THandle>(handle); }

// Other programs may read, write and delete a file this one has open, as on Linux: the
// sharing bits of the open modes are not enforced.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// INVALID_FILE_ATTRIBUTES comes back when the path names nothing or cannot be queried; the callers
// test for it.
DWORD Attributes(const std::string& path) { return GetFileAttributesW(WidePath(path).c_str()); }

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would read
// as a directory.
bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A read-only file is refused for writing by the platform itself, as on Linux: the system
// refuses it too, but not everywhere it runs (wine as the superuser writes it).
bool RefusedAsReadOnly(const std::wstring& path) {
  // A missing path or a folder gives false, so CreateFileW itself decides and sets the error:
  // FileCreate then makes the file, and FileOpen reports it as not found.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || IsDirectory(attributes) ||
      !(attributes & FILE_ATTRIBUTE_READONLY))
    return false;
  // ERROR_ACCESS_DENIED makes LastFailureKind answer NoPermission, as a refused open would.
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

// Tells installed faults about a file that was opened.
THandle Announced(const std::string& fileName, THandle handle) {
  // Only a handle that really opened is announced; a failed open passes through untouched.
  if (TFileFaults* faults = FileFaults(); faults && handle != kInvalidHandle)
    faults->Opened(fileName, handle);
  return handle;
}

// Lets installed faults fail or shorten a transfer; false (the last error set) when it fails.
// Faults speak in error numbers: a full disk stays a full disk.
bool TransferAllowed(int (TFileFaults::*check)(THandle, int32_t&), THandle handle, int32_t& count) {
  // The check may shorten count through the reference, so the loop that follows moves fewer bytes.
  TFileFaults* faults = FileFaults();
  if (!faults) return true;
  const int error = (faults->*check)(handle, count);
  if (error == 0) return true;
  // ENOSPC becomes ERROR_DISK_FULL, which LastFailureKind turns into DiskFull; any other fault
  // number becomes ERROR_IO_DEVICE and so reads as Other.
  SetLastError(error == ENOSPC ? ERROR_DISK_FULL : ERROR_IO_DEVICE);
  return false;
}

// A handle for changing a file's or folder's times; a link itself with ofLink.
HANDLE OpenForAttributes(const std::string& path, bool ofLink) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and FILE_WRITE_ATTRIBUTES
  // is all that SetFileTime needs.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (ofLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

int SetWriteTime(HANDLE handle, const FILETIME& time) {
  // The null creation and access times are left unchanged; only the last write time is set.
  return SetFileTime(handle, nullptr, nullptr, &time) ? 0 : static_cast<int>(GetLastError());
}

int SetWriteTime(const std::string& path, const FILETIME& time, bool ofLink) {
  const HANDLE handle = OpenForAttributes(path, ofLink);
  // The result is 0 or a Windows error number, not the last error; the handle is closed whether or
  // not the time was set.
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  const int result = SetWriteTime(handle, time);
  CloseHandle(handle);
  return result;
}

// Windows refuses to delete a read-only file; Linux asks only the folder. The platform
// deletes such a file as Linux does.
bool DeleteWritable(const std::wstring& path, DWORD attributes) {
  // The result of clearing read-only is not checked; if it fails, DeleteFileW fails and sets the
  // error.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileW(path.c_str()) != 0;
}

// Everything below path, then path itself. A link or junction is removed as itself, never
// entered.
bool DeleteTreeBelow(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  // If the search cannot start, nothing below is removed and only the final RemoveDirectoryW is
  // tried, which then decides the result.
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      const DWORD attributes = found.dwFileAttributes;
      // A real subfolder is emptied recursively, while a folder link or junction goes to
      // RemoveDirectoryW, which removes the link and leaves its target alone. The children's
      // results are ignored: a leftover child simply makes the final RemoveDirectoryW fail.
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        DeleteTreeBelow(child);
      } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(child.c_str());
      } else {
        DeleteWritable(child, attributes);
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A read-only folder is cleared first so its removal is not refused.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return RemoveDirectoryW(path.c_str()) != 0;
}

}  // namespace

THandle FileOpen(const std::string& fileName, uint16_t mode) {
  DWORD access = 0;
  // Only the low two bits choose the access. The value 3 names no mode and is refused, and the
  // higher sharing bits are ignored because kShareAll is always used.
  switch (mode & 3) {
    case fmOpenRead:
      access = GENERIC_READ;
      break;
    case fmOpenWrite:
      access = GENERIC_WRITE;
      break;
    case fmOpenReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return kInvalidHandle;
  }
  const std::wstring path = WidePath(fileName);
  // Only opens that write are checked, so a read-only file still opens for reading.
  if (access != GENERIC_READ && RefusedAsReadOnly(path)) return kInvalidHandle;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open: no file handle for it.
  const HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  return Announced(fileName, Wrapped(handle));
}

THandle FileCreate(const std::string& fileName) {
  const std::wstring path = WidePath(fileName);
  if (RefusedAsReadOnly(path)) return kInvalidHandle;
  // CREATE_ALWAYS empties an existing file or makes a new one; an existing read-only file has
  // already been refused above.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return Announced(fileName, Wrapped(handle));
}

void FileClose(THandle handle) {
  // An invalid handle does nothing, so the faults never hear of a handle that was never announced.
  if (handle == kInvalidHandle) return;
  CloseHandle(Native(handle));
  if (TFileFaults* faults = FileFaults()) faults->Closed(handle);
}

int32_t FileRead(THandle handle, void* buffer, int32_t count) {
  if (!TransferAllowed(&TFileFaults::BeforeRead, handle, count)) return -1;
  int32_t done = 0;
  // ReadFile may return fewer bytes than asked, so reading continues until count is reached or the
  // end is hit. Example: with count 100, a first read of 60 followed by an error returns 60; -1
  // comes back only when nothing was read.
  while (done < count) {
    DWORD got = 0;
    if (!ReadFile(Native(handle), static_cast<char*>(buffer) + done,
                  static_cast<DWORD>(count - done), &got, nullptr))
      return done > 0 ? done : -1;
    // Zero bytes read means the end of the file, so a short count comes back without any error.
    if (got == 0) break;
    done += static_cast<int32_t>(got);
  }
  return done;
}

int32_t FileWrite(THandle handle, const void* buffer, int32_t count) {
  if (!TransferAllowed(&TFileFaults::BeforeWrite, handle, count)) return -1;
  int32_t done = 0;
  while (done < count) {
    DWORD put = 0;
    // A write that reports zero bytes counts as a failure; otherwise the loop would never end.
    if (!WriteFile(Native(handle), static_cast<const char*>(buffer) + done,
                   static_cast<DWORD>(count - done), &put, nullptr) ||
        put == 0)
      return done > 0 ? done : -1;
    done += static_cast<int32_t>(put);
  }
  return done;
}

int64_t FileSeek(THandle handle, int64_t offset, int origin) {
  // Origins 0, 1 and 2 index this table as begin, current and end; the result is the new position
  // from the start.
  static const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(Native(handle), distance, &position, kMethod[origin])) return -1;
  return position.QuadPart;
}

bool FileTruncate(THandle handle, int64_t size) {
  // Sets the end without moving the position, as ftruncate does.
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(Native(handle), FileEndOfFileInfo, &end, sizeof end) != 0;
}

// The :: calls the system function, not this wrapper of the same name.
bool FlushFileBuffers(THandle handle) { return ::FlushFileBuffers(Native(handle)) != 0; }

std::string LastErrorText() { return SystemErrorText(GetLastError()); }

TFailureKind LastFailureKind() {
  // Several Windows codes fold into one kind, and any code not listed becomes Other.
  // ERROR_CANT_ACCESS_FILE is the code the folder handle sets when it meets a link.
  switch (GetLastError()) {
    case ERROR_SUCCESS:
      return TFailureKind::None;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return TFailureKind::DiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      return TFailureKind::NoPermission;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return TFailureKind::NameTaken;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return TFailureKind::NotFound;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return TFailureKind::NameTooLong;
    case ERROR_CANT_ACCESS_FILE:
      return TFailureKind::ThroughLink;
    default:
      return TFailureKind::Other;
  }
}

bool FileExists(const std::string& fileName) {
  const DWORD attributes = Attributes(fileName);
  // Both a folder and a missing name give false.
  return attributes != INVALID_FILE_ATTRIBUTES && !IsDirectory(attributes);
}

bool DirectoryExists(const std::string& directory) { return IsDirectory(Attributes(directory)); }

bool CreateDir(const std::string& directory) {
  return CreateDirectoryW(WidePath(directory).c_str(), nullptr) != 0;
}

bool RemoveDir(const std::string& directory) {
  return RemoveDirectoryW(WidePath(directory).c_str()) != 0;
}

bool DeleteFile(const std::string& fileName) {
  const std::wstring path = WidePath(fileName);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A folder is refused with access denied, so DeleteFile never removes a directory.
  if (IsDirectory(attributes)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // For a missing name the attributes become 0, so nothing is cleared and DeleteFileW reports that
  // the name is not found.
  return DeleteWritable(path, attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes);
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  // An existing file at newName is replaced; without MOVEFILE_COPY_ALLOWED a move to another
  // volume fails rather than copying.
  return MoveFileExW(WidePath(oldName).c_str(), WidePath(newName).c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

bool DeleteTree(const std::string& directory) {
  // The search pattern adds its own "\\*", so the root is taken without a trailing backslash.
  const std::wstring root = WidePath(ExcludeTrailingBackslash(directory));
  const DWORD attributes = GetFileAttributesW(root.c_str());
  // A link to a folder is no folder of its own to empty.
  if (!IsDirectory(attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  DeleteTreeBelow(root);
  // DeleteTreeBelow's own result is not used; success means the root no longer exists.
  return GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES;
}

int32_t FileGetAttr(const std::string& fileName) {
  const DWORD attributes = Attributes(fileName);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  // The fa* bits are the system's own attribute bits.
  return static_cast<int32_t>(attributes & (faReadOnly | faHidden | faSysFile | faDirectory |
                                            faArchive));
}

int FileSetAttr(const std::string& fileName, int32_t attributes) {
  const DWORD applied =
      static_cast<DWORD>(attributes) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                        FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  const std::wstring path = WidePath(fileName);
  const DWORD present = GetFileAttributesW(path.c_str());
  if (present == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  // A folder keeps its kind; a file without any other attribute is "normal".
  const DWORD wanted = (present & FILE_ATTRIBUTE_DIRECTORY) | applied;
  if (wanted == (present & ~FILE_ATTRIBUTE_NORMAL)) return 0;
  return SetFileAttributesW(path.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted)
             ? 0
             : static_cast<int>(GetLastError());
}

int32_t FileAge(const std::string& fileName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(fileName).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  return LocalDosTime(data.ftLastWriteTime);
}

int32_t FileGetDate(THandle handle) {
  FILETIME written;
  if (handle == kInvalidHandle || !GetFileTime(Native(handle), nullptr, nullptr, &written))
    return -1;
  return LocalDosTime(written);
}

int FileSetDate(const std::string& fileName, int32_t dosDateTime) {
  FILETIME time;
  // A DOS value that names no date is returned as ERROR_INVALID_PARAMETER, not set as the last
  // error.
  if (!FileTimeFromLocalDos(dosDateTime, time)) return ERROR_INVALID_PARAMETER;
  return SetWriteTime(fileName, time, false);
}

int FileSetDate(THandle handle, int32_t dosDateTime) {
  FILETIME time;
  if (!FileTimeFromLocalDos(dosDateTime, time)) return ERROR_INVALID_PARAMETER;
  return SetWriteTime(Native(handle), time);
}

int SetModifiedTimeUtc(const std::string& path, int64_t seconds, bool ofLink) {
  // With ofLink set, the link's own time changes and not its target's.
  return SetWriteTime(path, FileTimeFromUnix(seconds), ofLink);
}

int SetModifiedTimeUtc(THandle handle, int64_t seconds) {
  return SetWriteTime(Native(handle), FileTimeFromUnix(seconds));
}

std::string GetCurrentDir() {
  // The first call gives the buffer size including the terminator, and the second gives the
  // characters written without it. If the second call returns as much as the buffer size or more,
  // the directory changed in between, and an empty string is returned.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  std::wstring path(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, path.data());
  if (written == 0 || written >= length) return {};
  path.resize(written);
  return Utf8Text(path);
}

bool SetCurrentDir(const std::string& directory) {
  return SetCurrentDirectoryW(WidePath(directory).c_str()) != 0;
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD written =
        GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (written == 0) return {};
    // A result equal to the buffer size means the name was cut off, so the buffer is doubled and
    // the call tried again: 260 units become 520.
    if (written < path.size()) {
      path.resize(written);
      break;
    }
    path.resize(path.size() * 2);
  }
  // The names the system hands out take the long form only when they must; the program's
  // own paths are built on the plain form.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return Utf8Text(L"\\\\" + path.substr(8));
  if (path.rfind(L"\\\\?\\", 0) == 0) return Utf8Text(path.substr(4));
  return Utf8Text(path);
}
