/*
 * Builds an icon of any size from the XPM picture. A 32-bit top-down DIB section is filled by
 * nearest-pixel sampling and then joined with a monochrome mask to make the icon. Both bitmaps are
 * deleted once the icon has been made, and the caller owns the icon handle.
 */
#include "app/win32/folder_lock_icon.h"

#include <cstdint>
#include <vector>

#include "packaging/folder_lock.xpm"
#include "packaging/xpm_picture.h"

HICON FolderLockIcon(int size) {
  const xpm_picture::TPicture picture = xpm_picture::ReadXpm(folder_lock_xpm);
  BITMAPV5HEADER header = {};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top row first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                          DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  // If the DIB section fails, the result is null, so callers must check it.
  if (!colour) return nullptr;
  auto* out = static_cast<uint32_t*>(bits);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Nearest-pixel sampling: with Width 32 and size 16, x = 5 reads column 10, so every other
      // column is used. Sizes above 32 repeat pixels instead.
      const uint32_t rgba = picture.At(x * picture.Width / size, y * picture.Height / size);
      *out++ = (rgba & 0xFF) << 24 | rgba >> 8;  // RGBA into ARGB
    }
  }
  // The mask is unused where the colour bitmap has alpha, but the system wants one.
  const HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info = {};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  // CreateIconIndirect may return null, and that null is passed on to the caller.
  const HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}
