#pragma once
// Whether a file lives on a removable medium (a floppy, a USB stick, a card).

#include <string>

// False also when the path does not exist or the device cannot be told.
bool IsRemovableMedium(const std::string& path);
