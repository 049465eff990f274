#pragma once
// The program's picture, a yellow folder with a padlock in front of it, as FLTK images made
// from the one XPM the installed icons are drawn from too (packaging/folder_lock.xpm).

#include <FL/Fl_RGB_Image.H>

#include <memory>

// The 32 x 32 picture at the given size (smaller sizes take the nearest pixel), RGBA.
std::unique_ptr<Fl_RGB_Image> FolderLockImage(int size);
