/*
 * Splits and rebuilds system-form paths at the last delimiter found by find_last_of; "\" and ":"
 * end the folder part, and "." joins that set only when looking for an extension, so a dot in a
 * folder name never counts.
 */
#include "platform/file_paths.h"

namespace {

// Index of the last character of delimiters in path, npos when none.
size_t LastDelimiter(std::string_view delimiters, std::string_view path) {
  return path.find_last_of(delimiters);
}

}  // namespace

std::string ExtractFilePath(std::string_view fileName) {
  const size_t i = LastDelimiter("\\:", fileName);
  return i == std::string_view::npos ? std::string() : std::string(fileName.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view fileName) {
  size_t i = LastDelimiter("\\:", fileName);
  if (i == std::string_view::npos) return {};
  // A separator right after the root or a drive stays: it names the root itself.
  const bool keepSeparator =
      i == 0 || fileName[i] != '\\' || fileName[i - 1] == '\\' || fileName[i - 1] == ':';
  // "C:\x" ends at the "\" after ":", so "C:\" is kept; "a\b\c" ends at the "\" after "b", giving
  // "a\b"; a final ":" itself always stays.
  return std::string(fileName.substr(0, keepSeparator ? i + 1 : i));
}

std::string ExtractFileName(std::string_view fileName) {
  const size_t i = LastDelimiter("\\:", fileName);
  return std::string(i == std::string_view::npos ? fileName : fileName.substr(i + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
  const size_t i = LastDelimiter(".\\:", fileName);
  // A last delimiter of "\" or ":" means the name part has no dot: "a.b\c" gives "".
  if (i == std::string_view::npos || fileName[i] != '.') return {};
  return std::string(fileName.substr(i));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
  size_t i = LastDelimiter(".\\:", fileName);
  // With no extension the whole name is kept: "a\b.c" with ".d" gives "a\b.d", while "a\b" with
  // ".d" gives "a\b.d" too.
  if (i == std::string_view::npos || fileName[i] != '.') i = fileName.size();
  std::string result(fileName.substr(0, i));
  result += extension;
  return result;
}

std::string IncludeTrailingBackslash(std::string_view path) {
  std::string result(path);
  // An empty path becomes "\".
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}
