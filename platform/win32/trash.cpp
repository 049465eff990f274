// The Recycle Bin of the item's drive, through the shell: what Explorer's Delete does.

#include "platform/trash.h"

#include "platform/win32/volume_root.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>

TTrashOutcome MoveToTrash(const std::string& path) {
  const std::wstring item = WideText(path);
  const DWORD before = GetFileAttributesW(item.c_str());
  if (before == INVALID_FILE_ATTRIBUTES) return TTrashOutcome::Failed;
  // A drive without a Recycle Bin (a network share, some removable media) would have the
  // shell delete the item for good: that is the caller's question to ask.
  SHQUERYRBINFO bin = {};
  bin.cbSize = sizeof bin;
  const std::wstring root = VolumeRootOf(path, false);
  if (root.empty() || FAILED(SHQueryRecycleBinW(root.c_str(), &bin))) return TTrashOutcome::NoTrash;
  // The shell takes a list of names, each ended by a zero, the list by another.
  std::wstring from = item;
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  const bool moved = SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
  if (!moved) return TTrashOutcome::Failed;
  return GetFileAttributesW(item.c_str()) == INVALID_FILE_ATTRIBUTES ? TTrashOutcome::Trashed
                                                                      : TTrashOutcome::Failed;
}
