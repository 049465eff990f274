/*
 * Forwards each call unchanged to the platform file services; CurrentDir ignores its drive number.
 */
#include "support/file_helpers.h"

#include "platform/file_services.h"

void ForceDirs(const std::string& directory) { ForceDirectories(directory); }

bool FileExistsName(const std::string& path) { return FileExists(path); }

bool DirExists(const std::string& path) { return DirectoryExists(path); }

std::string CurrentDir(int) { return GetCurrentDir(); }
