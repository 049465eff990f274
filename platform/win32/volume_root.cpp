/*
 * Finds a path's volume root with GetVolumePathNameW after checking that the path exists.
 */
#include "platform/win32/volume_root.h"

#include "platform/file_paths.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

std::wstring VolumeRootOf(const std::string& fileName, bool nearestExisting) {
  // An empty name stands for the current folder.
  std::string path = fileName.empty() ? "." : fileName;
  if (nearestExisting) {
    while (GetFileAttributesW(WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
      const std::string parent = ExtractFileDir(ExcludeTrailingBackslash(path));
      // At the top, where no parent is left or it repeats, the search stops and the missing path
      // itself is asked for its root.
      if (parent.empty() || parent == path) break;
      path = parent;
    }
  } else if (GetFileAttributesW(WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return {};
  }
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(WidePath(path).c_str(), root, MAX_PATH)) return {};
  return root;
}
