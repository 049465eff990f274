#pragma once
// Thin wrappers over the platform's file and directory services, in the forms the archive
// reader calls them.

#include <string>

// Creates the directory and its missing parents; a failure shows later, when a file inside
// cannot be created. An empty path raises EInOutError "Unable to create directory".
void ForceDirs(const std::string& directory);
// True for an existing file that is not a directory.
bool FileExistsName(const std::string& path);
bool DirExists(const std::string& path);
// The current directory of a drive (0: the current drive). Without drive letters every drive
// number names the one current directory.
std::string CurrentDir(int drive);
