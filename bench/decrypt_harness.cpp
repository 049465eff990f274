// decrypt-harness PACKED_COPY PASSWORD: runs the window program's decrypt command on a packed
// copy as if that copy had been started and 解密 pressed, with no person at the screen. The
// window is built, shown and updated as in the program (Qt's offscreen platform when there is
// no display); message boxes are answered with OK and their caption and text go to stdout.
// Exit code 0 when the success box came, 1 otherwise. bench/run times it against unzip on
// the same payload.
#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "app/frm_main.h"
#include "app/messages.h"
#include "app/qt_user_interface.h"
#include "platform/file_paths.h"
#include "platform/oem_code_page.h"

namespace {

class THarnessInterface : public TQtUserInterface {
 public:
  int MessageBox(const std::string& text, const std::string& caption, uint32_t) override {
    std::printf("%s: %s\n", caption.c_str(), text.c_str());
    succeeded = text == msg::kSuccess;
    return IDOK;
  }
  bool succeeded = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decrypt-harness PACKED_COPY PASSWORD\n");
    return 2;
  }
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string packed = std::filesystem::absolute(argv[1]).string();
  const std::string password = argv[2];
  int qtArgc = 1;
  QApplication qt(qtArgc, argv);
  Application().SetTitle(msg::kApplicationTitle);
  SetOemCodePage(936);
  THarnessInterface userInterface;
  SetUserInterface(&userInterface);
  Application().SetExeName(FromOsPath(packed));
  {
    TfrmMain frmMain;
    frmMain.show();
    QApplication::processEvents();
    frmMain.Edit1->setText(QString::fromStdString(password));
    frmMain.Button1Click();
  }
  SetUserInterface(nullptr);
  return userInterface.succeeded ? 0 : 1;
}
