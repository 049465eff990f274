/*
 * Gives each Windows-side test its own empty folder beside the test program, plus helpers that
 * write and read whole files by path. Each ScratchFolder takes the next number from a counter
 * shared by the process, creates its folder and deletes it with everything in it when destroyed.
 * operator/ joins a name onto the folder with a backslash.
 */
#pragma once
// A fresh folder beside the test program for the Windows-side tests, removed with everything
// in it, and files written and read whole by path.

#include <gtest/gtest.h>

#include <string>

#include "platform/file_paths.h"
#include "platform/file_services.h"

namespace win32_testing {

class ScratchFolder {
 public:
  ScratchFolder()
      : path_(ExtractFilePath(ExecutablePath()) + "scratch-" + std::to_string(Count())) {
    // A folder of the same number left by an earlier run is removed first, so the test starts with
    // an empty folder.
    DeleteTree(path_);
    EXPECT_TRUE(CreateDir(path_));
  }
  ~ScratchFolder() { DeleteTree(path_); }
  // Copying is refused because two copies would each delete the same folder when destroyed.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  const std::string& Path() const { return path_; }

 private:
  static int Count() {
    static int count = 0;
    return ++count;
  }
  std::string path_;
};

inline void Write(const std::string& name, const std::string& bytes) {
  const THandle file = FileCreate(name);
  ASSERT_NE(file, kInvalidHandle) << name << ": " << LastErrorText();
  EXPECT_EQ(FileWrite(file, bytes.data(), static_cast<int32_t>(bytes.size())),
            static_cast<int32_t>(bytes.size()));
  FileClose(file);
}

inline std::string Read(const std::string& name) {
  const THandle file = FileOpen(name, fmOpenRead);
  // An unopenable file reads as "<missing>", so a comparison with expected content fails instead
  // of throwing.
  if (file == kInvalidHandle) return "<missing>";
  // Reads at most 4096 bytes in one call, and a negative count from FileRead yields an empty
  // string.
  std::string bytes(4096, '\0');
  const int32_t got = FileRead(file, bytes.data(), static_cast<int32_t>(bytes.size()));
  FileClose(file);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

}  // namespace win32_testing
