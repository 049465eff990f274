#pragma once
// The program's picture, a yellow folder with a padlock in front of it, as an icon of the
// system made from the one XPM the installed icons are drawn from too
// (packaging/folder_lock.xpm).

#include "platform/win32/windows_api.h"

// The 32 x 32 picture at the given size (smaller sizes take the nearest pixel); the caller
// destroys it (DestroyIcon).
HICON FolderLockIcon(int size);
