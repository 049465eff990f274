/*
 * Opens the display, installs an FLTK user interface, shows the encrypt window with any test hooks
 * and serves events until no FLTK window is left. Without a display it prints why and returns 2.
 */
#include "app/encrypt_window.h"

#include <FL/Fl.H>

#include <iostream>

#include "app/application.h"
#include "app/encrypt_messages.h"
#include "app/encrypt_test_hooks.h"
#include "app/fltk/fltk_user_interface.h"
#include "app/fltk/frm_encrypt.h"
#include "app/fltk/x_display.h"

int RunEncryptWindow(const std::string& folder, const std::string& program) {
  if (!OpenDisplay()) {
    std::cerr << "folder-encrypt: no display for the window (is DISPLAY set?); give FOLDER and "
                 "a password on the command line instead\n";
    return 2;
  }
  Application().SetTitle(encrypt_msg::kWindowCaption);
  TFltkUserInterface userInterface;
  SetUserInterface(&userInterface);
  {
    TfrmEncrypt window(folder, program);
    InstallTestHooks(window.Command);
    window.show();
    while (Fl::first_window() != nullptr) Fl::wait();
  }
  // The window is gone by now, so nothing still reaches the interface being unset.
  SetUserInterface(nullptr);
  return 0;
}
