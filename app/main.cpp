// folder-decrypt: restores the password-protected folder that a packed copy of
// this program carries.

#include <QApplication>

#include "app/application.h"
#include "app/frm_main.h"
#include "app/messages.h"
#include "app/qt_user_interface.h"
#include "platform/oem_code_page.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  Application().SetTitle(msg::kApplicationTitle);
  // The folders come from Chinese systems: names stored by DOS and Windows
  // tools are in code page 936.
  SetOemCodePage(936);
  TQtUserInterface userInterface;
  SetUserInterface(&userInterface);
  int result = 0;
  {
    TfrmMain frmMain;
    frmMain.show();
    result = QApplication::exec();
  }
  SetUserInterface(nullptr);
  return result;
}
