#pragma once
// frmEncrypt: the packer's window. It takes a folder, the password twice, the cipher and
// whether the folder goes once packed, and its 加密 button runs the encrypt command.

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <string>

#include "app/encrypt_command.h"
#include "app/fltk/folder_lock_icon.h"

class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Input;
class Fl_Progress;
class Fl_Return_Button;
class TStarInput;

class TfrmEncrypt : public Fl_Double_Window, private TEncryptView {
 public:
  // folder prefills the folder field (the operating system's form); program is the
  // folder-decrypt program the packed copies start from.
  TfrmEncrypt(const std::string& folder, std::string program);
  ~TfrmEncrypt() override;

  // Centred on the screen, with the hints that leave only the close box; the focus in the
  // password field when the folder is known, else in the folder field.
  void show() override;

  // The controls, in tab order; the window owns them.
  Fl_Input* FolderEdit = nullptr;
  Fl_Button* BrowseButton = nullptr;
  TStarInput* PasswordEdit = nullptr;
  TStarInput* ConfirmationEdit = nullptr;
  Fl_Choice* CipherChoice = nullptr;
  Fl_Check_Button* DeleteCheck = nullptr;
  Fl_Progress* ProgressBar = nullptr;
  Fl_Return_Button* EncryptButton = nullptr;
  Fl_Button* CloseButton = nullptr;

  TEncryptCommand Command{*this};

  void EncryptClick();
  void BrowseClick();
  // Stops a packing at work (the window closes once it has cleaned up), else closes.
  void CloseClick();

 private:
  void CreateControls();
  TEncryptRequest Request() const;
  // Everything the user may change, and 加密; 关闭 always stays.
  void SetEntriesActive(bool active);

  void PackingStarted() override;
  void SetProgress(uint64_t done, uint64_t total) override;
  void WaitForEvents(double seconds) override;
  void PackingEnded() override;
  void ReturnFocusToPassword() override;

  std::string program_;
  bool close_when_stopped_ = false;
  std::unique_ptr<Fl_RGB_Image> picture_ = FolderLockImage(32);
  std::unique_ptr<Fl_RGB_Image> smallIcon_ = FolderLockImage(16);
};
