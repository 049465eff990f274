// Names an archive may carry that are no plain names on Windows, mapped so that they are, and
// a file created under the mapped name lands in the folder as a file of its own.

#include "platform/local_name.h"

#include <gtest/gtest.h>

#include "platform/file_paths.h"
#include "platform/file_services.h"

namespace {

TEST(Win32LocalName, MapsWhatWindowsCannotHoldAsAName) {
  const std::pair<const char*, const char*> cases[] = {
      {"说明.txt", "说明.txt"},      {"a:b", "a_b"},           {"C:", "C_"},
      {"会议:2024.txt", "会议_2024.txt"}, {"q?*<>|\"", "q______"}, {"tab\there", "tab_here"},
      {"end.", "end_"},             {"end. .", "end___"},     {"..", "__"},
      {"CON", "_CON"},              {"con.txt", "_con.txt"},  {"Nul", "_Nul"},
      {"com1", "_com1"},            {"LPT9.log", "_LPT9.log"}, {"aux .x", "_aux .x"},
      {"CONOUT$", "_CONOUT$"},      {"COM10", "COM10"},       {"console", "console"},
      {"NULL.txt", "NULL.txt"},     {" lead", " lead"},       {".hidden", ".hidden"},
  };
  for (const auto& [stored, local] : cases) EXPECT_EQ(LocalName(stored), local) << stored;
}

TEST(Win32LocalName, MappedNamesAreFilesOfTheFolder) {
  const std::string folder = ExtractFilePath(ExecutablePath()) + "local-names";
  DeleteTree(folder);
  ASSERT_TRUE(CreateDir(folder));
  for (const char* stored : {"CON", "a:b", "end.", "nul.txt", "com1"}) {
    const std::string path = folder + "\\" + LocalName(stored);
    const THandle file = FileCreate(path);
    ASSERT_NE(file, kInvalidHandle) << stored << ": " << LastErrorText();
    EXPECT_EQ(FileWrite(file, "x", 1), 1);
    FileClose(file);
    EXPECT_TRUE(FileExists(path)) << stored;
  }
  EXPECT_TRUE(DeleteTree(folder));
}

}  // namespace
