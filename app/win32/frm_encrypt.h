#pragma once
// frmEncrypt: the packer's window drawn with the system's own controls, the same form as
// the FLTK one. It takes a folder, the password twice, the cipher and whether the folder goes
// once packed, and its 加密 button runs the encrypt command.

#include <string>

#include "app/encrypt_command.h"
#include "pack/password_strength.h"
#include "platform/win32/windows_api.h"

class TfrmEncrypt : private TEncryptView {
 public:
  // folder prefills the folder field; program is the folder-decrypt.exe the packed copies
  // start from.
  TfrmEncrypt(const std::string& folder, std::string program);
  ~TfrmEncrypt() override;
  TfrmEncrypt(const TfrmEncrypt&) = delete;
  TfrmEncrypt& operator=(const TfrmEncrypt&) = delete;

  // Centred on the desktop; the focus in the password field when the folder is known, else
  // in the folder field.
  void Show();
  HWND Handle() const { return window_; }
  bool Closed() const { return window_ == nullptr; }

  // The controls, in tab order; the window owns them.
  HWND FolderEdit = nullptr;
  HWND BrowseButton = nullptr;
  HWND PasswordEdit = nullptr;
  HWND ConfirmationEdit = nullptr;
  HWND GenerateButton = nullptr;
  HWND StrengthLabel = nullptr;  // 弱/中/强 and the time to guess, as the password is typed
  HWND CipherChoice = nullptr;
  HWND DeleteCheck = nullptr;
  HWND ProgressBar = nullptr;
  HWND ProgressLabel = nullptr;  // the share, the time left and the file under the bar
  HWND EncryptButton = nullptr;
  HWND CloseButton = nullptr;

  TEncryptCommand Command{*this};

  // The generated password's window, shown once after 生成口令: the password readable and
  // selectable, 复制 and 确定. Null while it is not shown.
  HWND GeneratedWindow = nullptr;
  HWND GeneratedText = nullptr;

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
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK GeneratedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleGenerated(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void CreateGeneratedWindow(const std::string& password);
  HWND Control(HWND parent, const wchar_t* kind, const std::string& text, DWORD style, int id,
               int left, int top, int width, int height, DWORD extendedStyle = 0);
  void Label(const std::string& text, int top);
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
  TPasswordRating rating_ = TPasswordRating::Weak;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HFONT fixedFont_ = nullptr;
  HICON picture_ = nullptr;
  HICON smallIcon_ = nullptr;
  HBRUSH face_ = nullptr;
};

// The window classes of frmEncrypt and of its generated password's window.
inline constexpr const wchar_t* kEncryptWindowClass = L"TfrmEncrypt";
inline constexpr const wchar_t* kGeneratedWindowClass = L"TfrmGenerated";
// Control ids. 加密 is IDOK and 关闭 IDCANCEL: Enter in any field presses 加密, Escape 关闭.
enum TEncryptControlId : int {
  idEncryptButton = IDOK,
  idCloseButton = IDCANCEL,
  idFolderEdit = 201,
  idBrowseButton,
  idPasswordEdit,
  idConfirmationEdit,
  idGenerateButton,
  idStrengthLabel,
  idCipherChoice,
  idDeleteCheck,
  idProgressBar,
  idProgressLabel,
  idGeneratedText,
  idCopyButton,
  idLabel
};
