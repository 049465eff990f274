// Windows has one permission bit a file carries itself: read-only. The owner's write bit of a
// mode becomes it; the other bits have no counterpart.

#include "platform/file_permissions.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

DWORD WithMode(DWORD attributes, uint32_t mode) {
  attributes &= ~FILE_ATTRIBUTE_NORMAL;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return attributes;  // read-only means nothing there
  attributes = (mode & 0200) ? attributes & ~FILE_ATTRIBUTE_READONLY
                             : attributes | FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace

int FileSetPermissions(const std::string& fileName, uint32_t mode) {
  const std::wstring path = WidePath(fileName);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  // A link is never followed: its target's attributes stay as they are.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_NOT_SUPPORTED;
  return SetFileAttributesW(path.c_str(), WithMode(attributes, mode))
             ? 0
             : static_cast<int>(GetLastError());
}

int FileSetPermissions(THandle handle, uint32_t mode) {
  FILE_BASIC_INFO info;
  const HANDLE native = reinterpret_cast<HANDLE>(handle);
  if (!GetFileInformationByHandleEx(native, FileBasicInfo, &info, sizeof info))
    return static_cast<int>(GetLastError());
  info.FileAttributes = WithMode(info.FileAttributes, mode);
  // Zero times leave the file's times as they are.
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = 0;
  info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
  return SetFileInformationByHandle(native, FileBasicInfo, &info, sizeof info)
             ? 0
             : static_cast<int>(GetLastError());
}

// Windows has no mask: what a folder's default access lets others do is not told by bits.
// The bits a Linux system would give with the usual mask 022 stand for it.
uint32_t DefaultPermissions(bool folder) { return folder ? 0755 : 0644; }
