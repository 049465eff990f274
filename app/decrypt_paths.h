#pragma once
// The names a run of the decrypt command works with, all derived from the
// executable's own path (system form, backslashes), and the password as typed.

#include <string>
#include <string_view>

struct TDecryptPaths {
  std::string ExePath;
  std::string FileName;      // after the last "\" or ":"
  std::string BaseName;      // FileName up to its first "."; empty without any "."
  std::string ExeDirectory;  // ends in "\"
  std::string FolderPath;    // ExeDirectory + BaseName, no trailing "\"
};

TDecryptPaths DecryptPaths(const std::string& exePath);

// Removes leading and trailing characters of code 32 or below.
std::string Trim(std::string_view text);
