// Creating a directory with its missing parents, the same on every system: one CreateDir per
// missing level, from the top down.

#include <cerrno>

#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/platform_errors.h"

bool ForceDirectories(const std::string& directory) {
  if (directory.empty()) throw EInOutError("Unable to create directory", ENOENT);
  const std::string path = ExcludeTrailingBackslash(directory);
  if (path.empty() || DirectoryExists(path)) return true;
  const std::string parent = ExtractFileDir(path);
  if (!parent.empty() && parent != path && !ForceDirectories(parent)) return false;
  return CreateDir(path) || DirectoryExists(path);
}
