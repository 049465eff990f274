/*
 * Splits the executable's path into the names a decrypt run uses, and trims typed passwords.
 */
#include "app/decrypt_paths.h"

#include "platform/file_paths.h"

TDecryptPaths DecryptPaths(const std::string& exePath) {
  TDecryptPaths p;
  p.ExePath = exePath;
  p.FileName = ExtractFileName(exePath);
  const auto dot = p.FileName.find('.');
  // The first dot counts: "a.b.exe" gives "a"; with no dot BaseName is empty, so FolderPath equals
  // ExeDirectory.
  p.BaseName = dot == std::string::npos ? std::string() : p.FileName.substr(0, dot);
  p.ExeDirectory = ExtractFilePath(exePath);
  p.FolderPath = p.ExeDirectory + p.BaseName;
  return p;
}

std::string Trim(std::string_view text) {
  // The unsigned cast keeps bytes 128 and above, such as UTF-8, from counting as blank.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t first = 0;
  size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}
