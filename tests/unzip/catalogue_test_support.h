#pragma once
// What the catalogue tests share: archives written into a temporary directory and named the
// way the component wants (backslashes), and the entry names of a loaded component.

#include <string>
#include <vector>

#include "platform/file_paths.h"
#include "tests/test_support.h"
#include "tests/zip_builder.h"
#include "unzip/unzip_component.h"

namespace testing_support {

class ArchiveFiles {
 public:
  // Writes the bytes to a file of that name and returns its name in the system's form.
  std::string Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir_.Path() / name, bytes);
    return FromOsPath(dir_ / name);
  }
  std::string Write(const std::string& name, const ZipArchiveSpec& layout) {
    return Write(name, BuildZip(layout));
  }

 private:
  TempDir dir_;
};

// Directory followed by file name of every entry of the sorted view.
inline std::vector<std::string> EntryPaths(const TUnZip& unzip) {
  std::vector<std::string> paths;
  for (int32_t i = 0; i < unzip.EntryCount(); ++i) paths.push_back(unzip.Entry(i).FullName());
  return paths;
}

// Three stored entries, the second with a comment and a central extra field.
inline ZipArchiveSpec ThreeEntries() {
  ZipArchiveSpec layout;
  layout.entries = {
      {.name = "docs/", .data = "", .externalAttributes = 0x10},
      {.name = "docs/read me.txt",
       .data = "first file",
       .externalAttributes = 0x81A40020,
       .centralExtra = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9),
       .comment = "about it"},
      {.name = "b.bin", .data = std::string(300, 'b'), .externalAttributes = 0x20},
  };
  return layout;
}

}  // namespace testing_support
