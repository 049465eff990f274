// folder-decrypt.exe: restores the password-protected folder that a packed copy of this
// program carries, through its window.

#include "app/application.h"
#include "app/messages.h"
#include "app/win32/frm_main.h"
#include "app/win32/win32_user_interface.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The progress bar's class must be registered before TfrmMain creates its controls.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  Application().SetTitle(msg::kApplicationTitle);
  TWin32UserInterface userInterface;
  SetWin32UserInterface(&userInterface);
  {
    TfrmMain frmMain;
    userInterface.SetDialogWindow(frmMain.Handle());
    frmMain.Show();
    MSG msg;
    // Ends when the program is terminated, on WM_QUIT, or when GetMessageW fails and returns -1.
    while (!Application().Terminated() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Dialog keys such as Tab are handled and not dispatched again.
      if (userInterface.HandleDialogKey(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    userInterface.SetDialogWindow(nullptr);
  }
  SetWin32UserInterface(nullptr);
  return 0;
}
