#pragma once
// The root of the volume that holds a file ("C:\", "\\server\share\", a mount folder).

#include <string>

// Empty when it cannot be told. With nearestExisting, a file that does not exist (yet) is
// looked up by its nearest existing folder: a disk asked for may not be in the drive.
std::wstring VolumeRootOf(const std::string& fileName, bool nearestExisting);
