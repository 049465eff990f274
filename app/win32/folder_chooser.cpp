/*
 * Shows the shell's folder browser, opening it at a given folder, and returns the chosen folder's
 * file-system path in UTF-8. A callback selects the starting folder once the dialog has
 * initialised.
 */
#include "app/win32/folder_chooser.h"

// After windows.h, which it needs.
#include <shlobj.h>

#include <cwchar>

#include "platform/win32/wide_text.h"

namespace {

// Starts the chooser in the folder the field names.
int CALLBACK SelectInitialFolder(HWND chooser, UINT message, LPARAM, LPARAM initial) {
  // initial carries the wide starting path, or 0 when it was empty; in that case nothing is
  // preselected.
  if (message == BFFM_INITIALIZED && initial != 0)
    SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, initial);
  return 0;
}

}  // namespace

bool ChooseFolder(HWND owner, const std::string& initial, std::string& chosen) {
  const std::wstring start = WideText(initial);
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  browse.lpfn = &SelectInitialFolder;
  // start outlives the dialog, because SHBrowseForFolderW returns only once the dialog is closed.
  browse.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE folder = SHBrowseForFolderW(&browse);
  if (folder == nullptr) return false;
  std::wstring path(MAX_PATH, L'\0');
  // The item list is freed whatever the outcome; a choice with no file-system path returns false.
  const bool named = SHGetPathFromIDListW(folder, path.data()) != FALSE;
  CoTaskMemFree(folder);
  if (!named) return false;
  // Trims the MAX_PATH buffer back to its terminating zero.
  path.resize(std::wcslen(path.c_str()));
  chosen = Utf8Text(path);
  return true;
}
