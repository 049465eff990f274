#pragma once
// The reader's and the program's questions to the user, answered with the system's own
// message boxes, cursor and message queue.

#include <string>

#include "platform/user_interface.h"
#include "platform/win32/windows_api.h"

class TWin32UserInterface : public TUserInterface {
 public:
  // Boxes belong to the application, not to a window: task-modal, so every window of the
  // program waits for the answer.
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  TCursor Cursor() const override { return cursor_; }
  void SetCursor(TCursor cursor) override;
  // Handles what is waiting in the queue, the dialog keys (Tab) of the window set below
  // included, and returns without waiting.
  void ProcessMessages() override;

  // The window whose dialog keys the queue handles.
  void SetDialogWindow(HWND window) { dialog_ = window; }
  // Whether msg is a dialog key of that window, handled by now.
  bool HandleDialogKey(MSG& msg) const;
  // The cursor shape in force, for a window's WM_SETCURSOR.
  HCURSOR CursorShape() const;

 private:
  TCursor cursor_ = TCursor::crDefault;
  HWND dialog_ = nullptr;
};

// The implementation installed, or nullptr.
TWin32UserInterface* Win32UserInterface();
void SetWin32UserInterface(TWin32UserInterface* userInterface);
