#pragma once
// frmEncrypt: the packer's window. It takes a folder, the password twice, the cipher and
// whether the folder goes once packed, and its 加密 button runs the encrypt command.

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <string>

#include "app/encrypt_command.h"
#include "app/fltk/folder_lock_icon.h"

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Input;
class Fl_Output;
class Fl_Window;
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
  Fl_Button* GenerateButton = nullptr;
  Fl_Box* StrengthLabel = nullptr;  // 弱/中/强 and the time to guess, as the password is typed
  TStarInput* ConfirmationEdit = nullptr;
  Fl_Choice* CipherChoice = nullptr;
  Fl_Check_Button* DeleteCheck = nullptr;
  Fl_Progress* ProgressBar = nullptr;
  Fl_Box* ProgressLabel = nullptr;  // the share, the time left and the file under the bar
  Fl_Return_Button* EncryptButton = nullptr;
  Fl_Button* CloseButton = nullptr;

  TEncryptCommand Command{*this};

  // The generated password's window, shown once after 生成口令: the password readable and
  // selectable, 复制 and 确定. Null until the first press.
  Fl_Window* GeneratedWindow = nullptr;
  Fl_Output* GeneratedText = nullptr;

  void EncryptClick();
  void BrowseClick();
  // A new random password in both fields, shown once in its own window.
  void GenerateClick();
  void CopyGeneratedClick();
  void CloseGeneratedClick();
  // The strength line for what the password field holds.
  void UpdateStrength();
  // Stops a packing at work (the window closes once it has cleaned up), else closes.
  void CloseClick();

 private:
  void CreateControls();
  void CreateGeneratedWindow();
  TEncryptRequest Request() const;
  // Everything the user may change, and 加密; 关闭 always stays.
  void SetEntriesActive(bool active);

  void PackingStarted() override;
  void SetProgress(int percent, const std::string& text) override;
  void WaitForEvents(double seconds) override;
  void PackingEnded() override;
  void ReturnFocusToPassword() override;

  std::string program_;
  bool close_when_stopped_ = false;
  std::unique_ptr<Fl_RGB_Image> picture_ = FolderLockImage(32);
  std::unique_ptr<Fl_RGB_Image> smallIcon_ = FolderLockImage(16);
};
