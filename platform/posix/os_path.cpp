// The operating system separates directories with "/"; the system's form with "\".

#include <algorithm>

#include "platform/file_paths.h"

namespace {

std::string Replace(std::string_view path, char from, char to) {
  std::string result(path);
  std::replace(result.begin(), result.end(), from, to);
  return result;
}

}  // namespace

std::string ToOsPath(std::string_view path) { return Replace(path, '\\', '/'); }

std::string FromOsPath(std::string_view path) { return Replace(path, '/', '\\'); }
