// The operating system separates directories with "/"; the system's form with "\", and holds a
// "\" that is part of a name as kHeldBackslash. Paths from the operating system keep a "\" as it
// is: callers build system paths from them and their own relative parts alike.

#include <algorithm>

#include "platform/file_paths.h"
#include "platform/held_backslash.h"

std::string ToOsPath(std::string_view path) {
  std::string result;
  result.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\') {
      result += '/';
    } else if (path.substr(i, kHeldBackslash.size()) == kHeldBackslash) {
      result += '\\';
      i += kHeldBackslash.size() - 1;
    } else {
      result += path[i];
    }
  }
  return result;
}

std::string FromOsPath(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}
