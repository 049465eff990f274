#pragma once
// The reader's and the program's questions to the user, answered with Qt:
// message boxes, the hourglass, pending events and the two choosers.

#include "platform/user_interface.h"

class TQtUserInterface : public TUserInterface {
 public:
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  TCursor Cursor() const override { return cursor_; }
  void SetCursor(TCursor cursor) override;
  void ProcessMessages() override;
  bool ChooseOpenFile(const TOpenFileRequest& request, std::string& fileName) override;
  bool ChooseDirectory(const std::string& initialDir, std::string& directory) override;

 private:
  TCursor cursor_ = TCursor::crDefault;
};

// "Zip Files (*.ZIP)|*.zip|All Files (*.*)|*.*" in the form Qt's dialogs take:
// "Zip Files (*.ZIP) (*.zip);;All Files (*.*) (*.*)".
std::string QtFileFilter(const std::string& filter);
