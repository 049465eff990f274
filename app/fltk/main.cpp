// folder-decrypt: restores the password-protected folder that a packed copy of this program
// carries. It opens its window when a display is there, and asks on the terminal otherwise.

#include <FL/Fl.H>

#include <iostream>
#include <string>

#include "app/application.h"
#include "app/fltk/fltk_user_interface.h"
#include "app/fltk/frm_main.h"
#include "app/fltk/x_display.h"
#include "app/messages.h"
#include "app/terminal_mode.h"
#include "platform/interrupt.h"
#include "platform/oem_code_page.h"

namespace {

const char* const kUsage =
    "usage: folder-decrypt [--terminal]\n"
    "\n"
    "Restores the folder this copy of the program carries, beside the program and under the\n"
    "program's name up to its first \".\". The password is asked for in a window, or on the\n"
    "terminal when no display can be opened.\n"
    "\n"
    "  --terminal   ask on the terminal even when a display is there\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "exit codes on the terminal: 0 restored, 1 wrong password or nothing in the folder,\n"
    "2 the folder exists already, nothing to restore here, or any other failure\n";

// How long the window waits for events before it looks for a signal again.
constexpr double kSignalPollSeconds = 0.25;

int RunWindow() {
  TFltkUserInterface userInterface;
  SetUserInterface(&userInterface);
  // A polite kill or a closed session ends the window as its close button would: a restore at
  // work stops at its next event and removes what it made (the command looks for the signal).
  CatchInterrupts();
  {
    TfrmMain frmMain;
    frmMain.show();
    while (!Application().Terminated() && Fl::first_window() != nullptr && !InterruptRequested())
      Fl::wait(kSignalPollSeconds);
  }
  SetUserInterface(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool terminal = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "folder-decrypt " << ZR_VERSION << "\n";
      return 0;
    }
    if (argument != "--terminal") {
      std::cerr << "folder-decrypt: unknown argument " << argument << "\n\n" << kUsage;
      return 2;
    }
    terminal = true;
  }
  Application().SetTitle(msg::kApplicationTitle);
  // The folders come from Chinese systems: names stored by DOS and Windows tools are in
  // code page 936.
  SetOemCodePage(936);
  if (!terminal && OpenDisplay()) return RunWindow();
  return RunInTerminal(Application().ExeName());
}
