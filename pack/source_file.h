#pragma once
// A file of the folder being packed, opened by its own name inside its open folder (so the
// path is not looked up again for every file, and a folder swapped for a link since the folder
// was read is not followed), and read through the platform. Failures end the packing with the
// file's path and what went wrong: it disappeared, it cannot be read, or it changed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_services.h"
#include "platform/folder_handle.h"

struct TSourceName {
  std::shared_ptr<const TFolderHandle> Folder;
  std::string Name;  // a single name in the system's form
  // The file's path as the user knows it, for messages.
  std::string Shown() const;
};

class TSourceFile {
 public:
  // Throws EPackError when the file cannot be opened.
  explicit TSourceFile(const TSourceName& source);
  ~TSourceFile();
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;

  // Reads count bytes, fewer only at the file's end.
  size_t Read(uint8_t* buffer, size_t count);
  // Reads the whole of a file found size bytes long into buffer (which must hold size + 1
  // bytes), usually in one call: a regular file's read stops short only at its end. Throws
  // EPackError when the file holds more or fewer bytes.
  void ReadWhole(uint8_t* buffer, size_t size);
  // The error for a file whose size changed since the folder was read.
  [[noreturn]] void Changed() const;

 private:
  const TSourceName& source_;
  THandle handle_;
};
