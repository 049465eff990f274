/*
 * Keeps the one installed TWin32UserInterface in a file-level pointer and hands the same object to
 * SetUserInterface, so the shared code and the Win32 windows reach one instance. It answers
 * message boxes, the cursor and the message queue with the system's calls. ProcessMessages empties
 * the queue without waiting, passing dialog keys through IsDialogMessageW first.
 */
#include "app/win32/win32_user_interface.h"

#include "platform/win32/wide_text.h"

namespace {

TWin32UserInterface* g_installed = nullptr;

}  // namespace

TWin32UserInterface* Win32UserInterface() { return g_installed; }

void SetWin32UserInterface(TWin32UserInterface* userInterface) {
  g_installed = userInterface;
  SetUserInterface(userInterface);
}

int TWin32UserInterface::MessageBox(const std::string& text, const std::string& caption,
                                    uint32_t flags) {
  // The flags are the system's own MB_* values.
  return MessageBoxW(nullptr, WideText(text).c_str(), WideText(caption).c_str(),
                     flags | MB_TASKMODAL | MB_SETFOREGROUND);
}

HCURSOR TWin32UserInterface::CursorShape() const {
  // The hourglass maps to the system wait cursor; every other cursor is the arrow.
  return LoadCursorW(nullptr, cursor_ == TCursor::crHourGlass ? IDC_WAIT : IDC_ARROW);
}

void TWin32UserInterface::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  ::SetCursor(CursorShape());
}

bool TWin32UserInterface::HandleDialogKey(MSG& msg) const {
  // IsWindow skips a handle whose window has already been destroyed.
  return dialog_ && IsWindow(dialog_) && IsDialogMessageW(dialog_, &msg);
}

void TWin32UserInterface::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the loop that waits for it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (HandleDialogKey(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
