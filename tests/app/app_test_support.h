#pragma once
// What the window's tests share: a user interface that records the boxes it is
// asked to show, and packed copies of the program made with folder-encrypt.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/decrypt_command.h"
#include "platform/file_paths.h"
#include "platform/user_interface.h"
#include "tests/test_support.h"

namespace app_testing {

struct TShownBox {
  std::string Text;
  std::string Caption;
  uint32_t Flags = 0;
};

class TRecordingUserInterface : public TUserInterface {
 public:
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    Boxes.push_back({text, caption, flags});
    if (OnMessageBox) OnMessageBox();
    return Answer != 0 ? Answer : TUserInterface::MessageBox(text, caption, flags);
  }
  void SetCursor(TCursor cursor) override {
    TUserInterface::SetCursor(cursor);
    Cursors.push_back(cursor);
  }
  void ProcessMessages() override {
    ++ProcessCalls;
    if (OnProcessMessages) OnProcessMessages();
  }

  std::vector<TShownBox> Boxes;
  std::vector<TCursor> Cursors;
  int ProcessCalls = 0;
  std::function<void()> OnProcessMessages;
  std::function<void()> OnMessageBox;
  int Answer = 0;  // what every box answers; 0: the headless answer that changes nothing
};

// What the command showed, in order, instead of moving controls.
class TRecordingView : public TDecryptView {
 public:
  void ShowPleaseWait() override { Steps.push_back("wait"); }
  void ShowProgressBar() override { Steps.push_back("bar"); }
  void SetProgress(int32_t percent) override { Progress.push_back(percent); }
  void HideProgress() override { Steps.push_back("hide progress"); }
  void ReturnFocusToPassword() override { Steps.push_back("focus"); }
  void HideWindow() override {
    Steps.push_back("hide window");
    WindowVisible = false;
  }

  std::vector<std::string> Steps;
  std::vector<int32_t> Progress;
  bool WindowVisible = true;
};

// A folder's files and directories by relative path: file contents, or "<dir>".
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    tree[rel] = e.is_directory() ? "<dir>" : testing_support::ReadFile(e.path());
  }
  return tree;
}

// A small folder like a user's: Chinese and ASCII names, a sub-folder with a
// file big enough for several progress steps, an empty sub-folder, an empty file.
inline void MakeSampleFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder / "子目录");
  fs::create_directories(folder / "empty");
  testing_support::WriteFile(folder / "readme.txt", "plain ASCII text\n");
  testing_support::WriteFile(folder / "合同.txt", "合同内容：甲方、乙方。\n");
  testing_support::WriteFile(folder / "nothing.dat", "");
  std::string data;
  uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<char>((x >> 16) % 7 == 0 ? x >> 24 : 'a' + (i % 26)));
  }
  testing_support::WriteFile(folder / "子目录" / "data.bin", data);
}

// Files of bytes that deflate hardly at all, so that a restore takes a while and can be caught
// at any point of its work.
inline void MakeLargeFolder(const std::filesystem::path& folder, int files, size_t size) {
  std::filesystem::create_directories(folder / "sub");
  uint64_t x = 88172645463325252ull;
  std::string data(size, '\0');
  for (int i = 0; i < files; ++i) {
    for (size_t at = 0; at + 8 <= size; at += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&data[at], &x, 8);
    }
    testing_support::WriteFile(
        folder / (i % 2 == 0 ? "" : "sub") / ("part" + std::to_string(i) + ".bin"), data);
  }
  testing_support::WriteFile(folder / "readme.txt", "the large folder\n");
}

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command line; returns its exit code (-1 when the shell could not run).
inline int RunCommand(const std::string& commandLine) {
  testing_support::TempDir scratch;
  const auto rc = scratch.Path() / "rc";
  const std::string command = "(" + commandLine + ") >/dev/null 2>&1; echo $? > " + Quote(rc);
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(rc)) return -1;
  return std::stoi(testing_support::ReadFile(rc));
}

// Runs folder-encrypt; returns its exit code.
inline int RunFolderEncrypt(const std::string& arguments) {
  return RunCommand(std::string(ZR_FOLDER_ENCRYPT) + " " + arguments);
}

// What zipread restores of folder from the packed copy with the password, extracted into
// into; empty when nothing came out.
inline std::map<std::string, std::string> RestoredByZipread(const std::filesystem::path& copy,
                                                            const std::string& password,
                                                            const std::filesystem::path& into,
                                                            const std::string& folder) {
  const int rc = RunCommand(std::string(ZR_TOOLS_DIR) + "/zipread/zipread extract -p " +
                            Quote(password) + " -d " + Quote(into) + " " + Quote(copy));
  if (rc != 0 || !std::filesystem::exists(into / folder)) return {};
  return Snapshot(into / folder);
}

// The names in the folder's parent other than the folder's own, sorted.
inline std::vector<std::string> NamesBeside(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder.parent_path()))
    if (item.path() != folder) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The system's form of a path of the operating system.
inline std::string SystemPath(const std::filesystem::path& p) { return FromOsPath(p.string()); }

}  // namespace app_testing
