#pragma once
// The program's picture: a yellow folder with a padlock in front of it, drawn pixel by pixel
// in the sixteen colours of the classic VGA palette. Toolkit-free: the window turns the
// pixels into its own image type.

#include <cstdint>
#include <vector>

struct TRgbaImage {
  int Size = 0;               // width and height
  std::vector<uint8_t> Rgba;  // Size * Size pixels, four bytes each, row by row
};

// One square picture of the given size: 32 (the window's picture and big icon) or 16.
TRgbaImage FolderLockImage(int size);
