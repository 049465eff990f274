// The folder handle on Windows. Win32 has no calls relative to an open folder, so each call
// works on the folder's full path (taken once, when the folder is opened) followed by the one
// name, in the long "\\?\" form where the path needs it. What Linux gets from openat's flags is
// asked for here in the system's words: new files with CREATE_NEW (never over anything, a link
// included), renames by MoveFileExW without MOVEFILE_REPLACE_EXISTING, and every name opened as
// itself (FILE_FLAG_OPEN_REPARSE_POINT), a link or junction being refused where Linux refuses
// a symbolic link. The open handle keeps the folder's own times and attributes reachable.
//
// Only names Windows holds as they are pass: nothing LocalName would change (no ":" that would
// name a stream, no device name, no trailing dot or blank the system would drop).

#include "platform/folder_handle.h"

#include <utility>

#include "platform/file_faults.h"
#include "platform/file_paths.h"
#include "platform/file_permissions.h"
#include "platform/local_name.h"
#include "platform/win32/file_time.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"
// After windows.h, which it needs.
#include <aclapi.h>

namespace {

HANDLE Native(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// As on Linux, what is open here can still be read, written, renamed and removed by others.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;

std::string ChildPath(const std::string& parent, std::string_view name) {
  std::string path = parent;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  return path;
}

// A full path for a name of the system's form ("" is the current folder).
std::string FullPath(const std::string& path) {
  const std::wstring wide = WidePath(path.empty() ? "." : path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  // The long form stays inside: the path kept is the ordinary one.
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) full = L"\\\\" + full.substr(8);
  if (full.rfind(L"\\\\?\\", 0) == 0) full = full.substr(4);
  return Utf8Text(full);
}

bool Refused(std::string_view name) {
  if (IsSingleName(name)) return false;
  SetLastError(ERROR_INVALID_NAME);
  return true;
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The attributes of what path names itself; INVALID_FILE_ATTRIBUTES when nothing does.
DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// A folder opened as itself: a link or junction in its place is refused unless followed.
HANDLE OpenFolderAt(const std::wstring& path, bool followLink) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // Write access to its attributes where the folder allows it (times are set through it).
  HANDLE handle = CreateFileW(path.c_str(), kFolderAccess | FILE_WRITE_ATTRIBUTES, kShareAll,
                              nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    handle =
        CreateFileW(path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = ERROR_SUCCESS;
  if (!GetFileInformationByHandle(handle, &info))
    error = GetLastError();
  else if (!followLink && IsLink(info.dwFileAttributes))
    error = ERROR_CANT_ACCESS_FILE;
  else if (!IsFolder(info.dwFileAttributes))
    error = ERROR_DIRECTORY;
  if (error == ERROR_SUCCESS) return handle;
  CloseHandle(handle);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// A token's information of one class, in a buffer of the size the system asks for.
std::string TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
  return buffer;
}

// The user this process runs as, or the owner its new objects are given (for an administrator
// that can be the Administrators group rather than the account).
bool IsThisProcessOwner(PSID owner) {
  HANDLE token = nullptr;
  if (owner == nullptr || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const std::string user = TokenInformation(token, TokenUser);
  const std::string defaultOwner = TokenInformation(token, TokenOwner);
  CloseHandle(token);
  return (!user.empty() &&
          EqualSid(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, owner)) ||
         (!defaultOwner.empty() &&
          EqualSid(reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner, owner));
}

bool OwnedByThisProcess(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool same = IsThisProcessOwner(owner);
  LocalFree(descriptor);
  return same;
}

TFileStatus StatusOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
  TFileStatus status;
  const DWORD attributes = info.dwFileAttributes;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (IsLink(attributes)) {
    status.Kind = TFileKind::SymbolicLink;
    status.Mode = 0120777;
  } else if (IsFolder(attributes)) {
    status.Kind = TFileKind::Directory;
    status.Mode = 040000 | (readOnly ? 0555 : 0755);
  } else if (GetFileType(handle) == FILE_TYPE_DISK) {
    status.Kind = TFileKind::Regular;
    status.Mode = 0100000 | (readOnly ? 0444 : 0644);
    status.Size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  }
  status.ModifiedSeconds = UnixFromFileTime(info.ftLastWriteTime);
  status.OwnedByUser = OwnedByThisProcess(handle);
  return status;
}

std::optional<TFileStatus> StatusOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return StatusOf(handle, info);
}

// A file of the folder, removable even when read-only (as on Linux, where only the folder is
// asked). A link or junction is removed as itself.
bool RemoveEntry(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return IsFolder(attributes) ? RemoveDirectoryW(path.c_str()) != 0
                              : DeleteFileW(path.c_str()) != 0;
}

struct TListed {
  std::wstring Name;
  DWORD Attributes;
};

// The entries of a folder, "." and ".." left out; the search is closed before anything is done
// with them, so no handle stays open on the way down a tree.
std::optional<std::vector<TListed>> List(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<TListed>{};
    return std::nullopt;
  }
  std::vector<TListed> entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back({found.cFileName, found.dwFileAttributes});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    SetLastError(error);
    return std::nullopt;
  }
  return entries;
}

// Removes the folder at path with everything below it. No recursion: a tree as deep as the
// longest path allows takes no stack. Links and junctions are removed, never entered.
bool RemoveTreeAt(const std::wstring& root) {
  struct TLevel {
    std::wstring path;
    std::vector<TListed> pending;
  };
  std::vector<TLevel> levels;
  auto entries = List(root);
  if (!entries) return false;
  levels.push_back({root, std::move(*entries)});
  bool whole = true;
  while (!levels.empty()) {
    TLevel& level = levels.back();
    if (level.pending.empty()) {
      const std::wstring done = std::move(level.path);
      levels.pop_back();
      const DWORD attributes = AttributesOf(done);
      if (attributes == INVALID_FILE_ATTRIBUTES || !RemoveEntry(done, attributes)) whole = false;
      continue;
    }
    const TListed entry = std::move(level.pending.back());
    level.pending.pop_back();
    const std::wstring path = level.path + L"\\" + entry.Name;
    if (IsFolder(entry.Attributes) && !IsLink(entry.Attributes)) {
      auto below = List(path);
      if (below)
        levels.push_back({path, std::move(*below)});
      else
        whole = false;
    } else if (!RemoveEntry(path, entry.Attributes)) {
      whole = false;
    }
  }
  return whole;
}

bool Succeeded(int error) {
  if (error != 0) SetLastError(static_cast<DWORD>(error));
  return error == 0;
}

}  // namespace

bool IsSingleName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos &&
         LocalName(name) == name;
}

// UTF-16 units of the UTF-8 text: one for each character, two for one beyond the first plane
// (a lead byte of four bytes).
size_t OsNameLength(std::string_view name) {
  size_t units = 0;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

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
  if (handle_ != -1) CloseHandle(Native(handle_));
  handle_ = -1;
}

TFolderHandle TFolderHandle::Open(const std::string& path) {
  const std::string full = FullPath(path);
  const HANDLE handle = OpenFolderAt(WidePath(full), true);
  if (handle == INVALID_HANDLE_VALUE) return {};
  return TFolderHandle(reinterpret_cast<intptr_t>(handle), full);
}

bool TFolderHandle::IsOpen() const { return handle_ != -1; }

TFolderId TFolderHandle::Id() const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Native(handle_), &info)) return {};
  return {info.dwVolumeSerialNumber,
          static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

TNameLimits TFolderHandle::NameLimits() const {
  // Counted in UTF-16 units, the system's form here; the long form reaches 32767 of them.
  TNameLimits limits{255, 32767};
  DWORD component = 0;
  if (GetVolumeInformationByHandleW(Native(handle_), nullptr, 0, nullptr, &component, nullptr,
                                    nullptr, 0) &&
      component > 0)
    limits.Name = component;
  return limits;
}

std::optional<TFileStatus> TFolderHandle::Status() const { return StatusOf(Native(handle_)); }

TFolderHandle TFolderHandle::OpenFolder(std::string_view name) const {
  if (Refused(name)) return {};
  const std::string path = ChildPath(path_, name);
  const HANDLE handle = OpenFolderAt(WidePath(path), false);
  if (handle == INVALID_HANDLE_VALUE) return {};
  return TFolderHandle(reinterpret_cast<intptr_t>(handle), path);
}

TFolderHandle TFolderHandle::OpenParent() const {
  // Its full path's "..", taken by name (the root's is the root).
  const std::string parent = FullPath(path_ + "\\..");
  const HANDLE handle = OpenFolderAt(WidePath(parent), true);
  if (handle == INVALID_HANDLE_VALUE) return {};
  return TFolderHandle(reinterpret_cast<intptr_t>(handle), parent);
}

bool TFolderHandle::MakeFolder(std::string_view name) const {
  return !Refused(name) && CreateDirectoryW(WidePath(ChildPath(path_, name)).c_str(), nullptr) != 0;
}

THandle TFolderHandle::CreateFile(std::string_view name) const {
  if (Refused(name)) return kInvalidHandle;
  const std::string path = ChildPath(path_, name);
  // CREATE_NEW fails on anything already named so, a link included, which is never followed.
  const HANDLE handle =
      CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  const THandle file = reinterpret_cast<THandle>(handle);
  if (TFileFaults* faults = FileFaults()) faults->Opened(path, file);
  return file;
}

THandle TFolderHandle::OpenFile(std::string_view name) const {
  if (Refused(name)) return kInvalidHandle;
  const std::string path = ChildPath(path_, name);
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  const std::optional<TFileStatus> status = StatusOf(handle);
  if (!status || status->Kind != TFileKind::Regular) {
    CloseHandle(handle);
    SetLastError(status && status->Kind == TFileKind::SymbolicLink ? ERROR_CANT_ACCESS_FILE
                                                                   : ERROR_ACCESS_DENIED);
    return kInvalidHandle;
  }
  const THandle file = reinterpret_cast<THandle>(handle);
  if (TFileFaults* faults = FileFaults()) faults->Opened(path, file);
  return file;
}

bool TFolderHandle::MakeLink(std::string_view, std::string_view name) const {
  if (Refused(name)) return false;
  // A symbolic link needs a privilege most accounts lack, and where it leads is the archive's
  // choice: links are not made on Windows.
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool TFolderHandle::Rename(std::string_view name, const TFolderHandle& to, std::string_view newName,
                           TReplace replace) const {
  if (Refused(name) || Refused(newName)) return false;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than copy: one step.
  // MOVEFILE_REPLACE_EXISTING never replaces a folder.
  const DWORD flags = replace == TReplace::Allowed ? MOVEFILE_REPLACE_EXISTING : 0;
  return MoveFileExW(WidePath(ChildPath(path_, name)).c_str(),
                     WidePath(ChildPath(to.path_, newName)).c_str(), flags) != 0;
}

bool TFolderHandle::Remove(std::string_view name) const {
  if (Refused(name)) return false;
  const std::wstring path = WidePath(ChildPath(path_, name));
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (IsFolder(attributes) && !IsLink(attributes)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return RemoveEntry(path, attributes);
}

bool TFolderHandle::RemoveFolder(std::string_view name) const {
  if (Refused(name)) return false;
  const std::wstring path = WidePath(ChildPath(path_, name));
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!IsFolder(attributes) || IsLink(attributes)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  return RemoveEntry(path, attributes);
}

bool TFolderHandle::RemoveTree(std::string_view name) const {
  if (Refused(name)) return false;
  const std::wstring path = WidePath(ChildPath(path_, name));
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!IsFolder(attributes) || IsLink(attributes)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  return RemoveTreeAt(path);
}

std::optional<TFileStatus> TFolderHandle::Status(std::string_view name) const {
  if (Refused(name)) return std::nullopt;
  // Read access to the attributes alone: a file another program holds open still answers.
  const HANDLE handle = CreateFileW(
      WidePath(ChildPath(path_, name)).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<TFileStatus> status = StatusOf(handle);
  CloseHandle(handle);
  return status;
}

std::optional<std::vector<std::string>> TFolderHandle::Names() const {
  const std::optional<std::vector<TListed>> entries = List(WidePath(path_));
  if (!entries) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (const TListed& entry : *entries) names.push_back(Utf8Text(entry.Name));
  return names;
}

bool TFolderHandle::SetLinkModifiedTimeUtc(std::string_view name, int64_t seconds) const {
  return !Refused(name) && Succeeded(::SetModifiedTimeUtc(ChildPath(path_, name), seconds, true));
}

bool TFolderHandle::SetPermissions(uint32_t mode) const {
  return Succeeded(FileSetPermissions(static_cast<THandle>(handle_), mode));
}

bool TFolderHandle::SetModifiedTimeUtc(int64_t seconds) const {
  return Succeeded(::SetModifiedTimeUtc(static_cast<THandle>(handle_), seconds));
}

bool TFolderHandle::SetModifiedTimeDos(int32_t dosDateTime) const {
  return Succeeded(FileSetDate(static_cast<THandle>(handle_), dosDateTime));
}
