#include "app/fltk/folder_lock_icon.h"

#include <cstdint>

#include "packaging/folder_lock.xpm"
#include "packaging/xpm_picture.h"

// FLTK's own XPM reading asks the X server for its colours; the window's controls are made
// (and tested) before any display is open, so the pixels are read here.
std::unique_ptr<Fl_RGB_Image> FolderLockImage(int size) {
  const xpm_picture::TPicture picture = xpm_picture::ReadXpm(folder_lock_xpm);
  auto* rgba = new uchar[static_cast<size_t>(size) * size * 4];
  uchar* out = rgba;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint32_t pixel = picture.At(x * picture.Width / size, y * picture.Height / size);
      for (int shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<uchar>(pixel >> shift);
    }
  }
  auto image = std::make_unique<Fl_RGB_Image>(rgba, size, size, 4);
  image->alloc_array = 1;  // the image frees the pixels
  return image;
}
