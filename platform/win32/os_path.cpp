// Windows takes the system's form as it is: backslashes, drives named by "X:".

#include <algorithm>

#include "platform/file_paths.h"

std::string ToOsPath(std::string_view path) { return std::string(path); }

std::string FromOsPath(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}
