#pragma once
// The libraries a Windows program imports, read from its PE headers with mingw-w64's objdump,
// and which of them every Windows has in its system folder.

#include <set>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace wine_testing {

// In lower case; empty when objdump cannot read the file.
inline std::vector<std::string> ImportedLibraries(const std::string& exe) {
  const testing_support::RunResult dump =
      testing_support::RunShell("x86_64-w64-mingw32-objdump -p " + testing_support::Quote(exe));
  std::vector<std::string> names;
  if (dump.exitCode != 0) return names;
  size_t at = 0;
  while ((at = dump.out.find("DLL Name: ", at)) != std::string::npos) {
    at += 10;
    std::string name = dump.out.substr(at, dump.out.find('\n', at) - at);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

// Libraries every Windows since 7 has in its system folder.
inline bool IsSystemLibrary(const std::string& name) {
  static const std::set<std::string> kSystem = {
      "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll",
      "kernel32.dll", "msvcrt.dll", "ole32.dll",    "shell32.dll",  "user32.dll"};
  return kSystem.count(name) == 1;
}

}  // namespace wine_testing
