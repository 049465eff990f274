#include "platform/file_status.h"

#include <sys/stat.h>

#include "platform/file_services.h"
#include "platform/win32/file_time.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace {

// st_mode-style bits for what Windows tells: the kind, and write permission unless read-only.
uint32_t ModeOf(TFileKind kind, DWORD attributes) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  switch (kind) {
    case TFileKind::Directory:
      return S_IFDIR | (readOnly ? 0555 : 0755);
    case TFileKind::SymbolicLink:
      return 0120000 | 0777;
    default:
      return S_IFREG | (readOnly ? 0444 : 0644);
  }
}

// A reparse point is a link only when it is a symbolic link or a junction; other tags (files
// kept by cloud storage, deduplication) are plain files and folders to every reader.
bool IsLink(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& data) {
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

std::optional<TFileStatus> LinkStatus(const std::string& path) {
  const std::wstring wide = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  TFileKind kind = TFileKind::Regular;
  if (IsLink(wide, data))
    kind = TFileKind::SymbolicLink;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    kind = TFileKind::Directory;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
    kind = TFileKind::Other;
  const uint64_t size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return TFileStatus{kind, ModeOf(kind, data.dwFileAttributes),
                     UnixFromFileTime(data.ftLastWriteTime),
                     kind == TFileKind::Regular ? size : 0};
}

std::optional<std::string> ReadLinkTarget(const std::string&) {
  // Links are neither packed nor followed on Windows: no target is read.
  SetLastError(ERROR_NOT_SUPPORTED);
  return std::nullopt;
}

bool CreateSymbolicLink(const std::string&, const std::string&) {
  // A symbolic link needs a privilege most accounts lack, and what it points to is decided by
  // the archive: a link entry is refused as an entry that cannot be created.
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}
