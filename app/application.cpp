/*
 * Forwards the application's path, boxes and event pumping to the platform.
 */
#include "app/application.h"

#include "platform/file_services.h"
#include "platform/user_interface.h"

std::string TApplication::ExeName() const {
  // An empty override asks the platform on every call.
  return exe_name_.empty() ? ExecutablePath() : exe_name_;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  return ShowMessageBox(text, caption, flags);
}

// The global qualifier reaches the platform's function, not this member.
void TApplication::ProcessMessages() { ::ProcessMessages(); }

TApplication& Application() {
  static TApplication application;
  return application;
}
