#pragma once
// What an installation puts under its prefix, and installing the build into a scratch prefix,
// for the install and package tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/tools/tool_run.h"

namespace packaging_test {

inline const std::string kDecryptInLibexec = "libexec/folder-decrypt/folder-decrypt";

// Every file, relative to the prefix.
inline std::set<std::string> ExpectedFiles() {
  std::set<std::string> files = {"bin/folder-encrypt",
                                 "bin/zipread",
                                 kDecryptInLibexec,
                                 "share/applications/folder-encrypt.desktop",
                                 "share/kio/servicemenus/folder-encrypt.desktop",
                                 "share/nemo/actions/folder-encrypt.nemo_action",
                                 "share/file-manager/actions/folder-encrypt.desktop",
                                 "share/doc/folder-decrypt/copyright",
                                 "share/doc/folder-decrypt/changelog.gz",
                                 "share/icons/hicolor/scalable/apps/folder-encrypt.svg",
                                 "share/man/man1/folder-encrypt.1.gz",
                                 "share/man/man1/folder-decrypt.1.gz",
                                 "share/man/man1/zipread.1.gz"};
#ifdef ZR_FOLDER_DECRYPT_EXE
  files.insert(kDecryptInLibexec + ".exe");  // the Windows program, for --for windows
  // and the packer for Windows beside it: the folder goes to a Windows machine whole
  files.insert("libexec/folder-decrypt/folder-encrypt.exe");
#endif
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    files.insert("share/icons/hicolor/" + name + "/apps/folder-encrypt.png");
  }
  return files;
}

inline std::set<std::string> FilesUnder(const std::filesystem::path& root) {
  std::set<std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_directory()) files.insert(item.path().lexically_relative(root).generic_string());
  }
  return files;
}

// cmake --install of this build into prefix; fails the test when the install does.
inline void InstallInto(const std::filesystem::path& prefix) {
  using testing_support::Quote;
  const auto run =
      testing_support::RunShell(Quote(ZR_CMAKE_COMMAND) + " --install " + Quote(ZR_BUILD_DIR) +
                                " --prefix " + Quote(prefix.string()));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

}  // namespace packaging_test
