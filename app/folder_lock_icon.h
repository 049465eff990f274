#pragma once
// The program's picture: a yellow folder with a padlock in front of it, drawn
// in the sixteen colours of the classic VGA palette.

#include <QIcon>
#include <QImage>

// One square image of the given size (32 for the window's picture).
QImage FolderLockImage(int size);
// The window icon, with its 32 x 32 and 16 x 16 images.
QIcon FolderLockIcon();
