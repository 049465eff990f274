#include "app/application.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/file_services.h"
#include "platform/user_interface.h"

std::string TApplication::ExeName() const {
  return exe_name_.empty() ? ExecutablePath() : exe_name_;
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  // The name the desktop groups the program's windows under; the window's own
  // caption stays what the window says.
  QCoreApplication::setApplicationName(QString::fromStdString(title));
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  return ShowMessageBox(text, caption, flags);
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void TApplication::ProcessMessages() { ::ProcessMessages(); }

TApplication& Application() {
  static TApplication application;
  return application;
}
