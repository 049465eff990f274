// decrypt-harness PACKED_COPY PASSWORD: runs the window program's decrypt command on a packed
// copy as if that copy had been started and 解密 pressed, with no person at the screen and no
// window: the command is toolkit-free, so what is timed is the command itself. Message boxes
// are answered with OK and their caption and text go to stdout. Exit code 0 when the success
// box came, 1 otherwise. bench/run times it against unzip on the same payload, bench/windows
// its Windows build under wine against the Linux one.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "app/decrypt_command.h"
#include "app/messages.h"
#include "platform/file_paths.h"
#include "platform/oem_code_page.h"
#include "platform/path_text.h"
#include "platform/user_interface.h"
#include "platform/utf8_main.h"

namespace {

class THarnessInterface : public TUserInterface {
 public:
  int MessageBox(const std::string& text, const std::string& caption, uint32_t) override {
    std::printf("%s: %s\n", caption.c_str(), text.c_str());
    succeeded = text == msg::kSuccess;
    return IDOK;
  }
  bool succeeded = false;
};

// Nobody watches: the command's progress goes nowhere.
class TUnseenView : public TDecryptView {
 public:
  void ShowPleaseWait() override {}
  void ShowProgressBar() override {}
  void SetProgress(int32_t) override {}
  void HideProgress() override {}
  void ReturnFocusToPassword() override {}
  void HideWindow() override {}
};

}  // namespace

int Utf8Main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decrypt-harness PACKED_COPY PASSWORD\n");
    return 2;
  }
  const std::string packed = TextOf(std::filesystem::absolute(PathOf(argv[1])));
  Application().SetTitle(msg::kApplicationTitle);
  SetOemCodePage(936);
  THarnessInterface userInterface;
  SetUserInterface(&userInterface);
  TUnseenView view;
  TDecryptCommand command(view);
  command.Run(FromOsPath(packed), argv[2]);
  SetUserInterface(nullptr);
  return userInterface.succeeded ? 0 : 1;
}
