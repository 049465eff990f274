#include "app/encrypt_window.h"

#include "app/application.h"
#include "app/encrypt_messages.h"
#include "app/encrypt_test_hooks.h"
#include "app/win32/folder_chooser.h"
#include "app/win32/frm_encrypt.h"
#include "app/win32/win32_user_interface.h"
// After windows.h, which it needs.
#include <objbase.h>

namespace {

// The decrypt program's answers, and the folder chooser for 浏览….
class TPackerUserInterface : public TWin32UserInterface {
 public:
  bool ChooseDirectory(const std::string& initialDir, std::string& directory) override {
    return ChooseFolder(GetActiveWindow(), initialDir, directory);
  }
};

}  // namespace

int RunEncryptWindow(const std::string& folder, const std::string& program) {
  // A console made for this program alone (started from the desktop) would stand behind the
  // window the whole time.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The folder chooser is the shell's, which wants COM on this thread.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  Application().SetTitle(encrypt_msg::kWindowCaption);
  TPackerUserInterface userInterface;
  SetWin32UserInterface(&userInterface);
  {
    TfrmEncrypt window(folder, program);
    InstallTestHooks(window.Command);
    userInterface.SetDialogWindow(window.Handle());
    window.Show();
    MSG msg;
    while (!window.Closed() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (userInterface.HandleDialogKey(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    userInterface.SetDialogWindow(nullptr);
  }
  SetWin32UserInterface(nullptr);
  if (com) CoUninitialize();
  return 0;
}
