/*
 * Keeps the installed user interface in a single pointer, and every shorthand goes through
 * UserInterface(), which falls back to a headless instance while none is installed.
 */
#include "platform/user_interface.h"

namespace {

// A function-local static exists by its first use, whatever the order in which other statics
// start.
TUserInterface& Headless() {
  static TUserInterface headless;
  return headless;
}

TUserInterface* current = nullptr;

}  // namespace

// Only the button bits pick the answer, so the icon bits never change it; an unknown button code
// gets IDOK.
int TUserInterface::MessageBox(const std::string&, const std::string&, uint32_t flags) {
  switch (flags & MB_BUTTONMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

bool TUserInterface::ChooseOpenFile(const TOpenFileRequest&, std::string&) { return false; }

bool TUserInterface::ChooseDirectory(const std::string&, std::string&) { return false; }

TUserInterface& UserInterface() { return current ? *current : Headless(); }

void SetUserInterface(TUserInterface* userInterface) { current = userInterface; }

int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  return UserInterface().MessageBox(text, caption, flags);
}

TCursor ScreenCursor() { return UserInterface().Cursor(); }

void SetScreenCursor(TCursor cursor) { UserInterface().SetCursor(cursor); }

void ProcessMessages() { UserInterface().ProcessMessages(); }
