/*
 * A path is on removable media when its volume root exists and is a removable drive.
 */
#include "platform/removable_medium.h"

#include "platform/win32/volume_root.h"
#include "platform/win32/windows_api.h"

bool IsRemovableMedium(const std::string& path) {
  const std::wstring root = VolumeRootOf(path, false);
  return !root.empty() && GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
}
