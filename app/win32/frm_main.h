#pragma once
// frmMain: the program's one window, drawn with the system's own controls. It asks for the
// folder password, and its decrypt button runs the decrypt command on the folder that this
// copy of the program carries.

#include <string>

#include "app/decrypt_command.h"
#include "platform/win32/windows_api.h"

class TfrmMain : private TDecryptView {
 public:
  TfrmMain();
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Centred on the desktop, the password field focused.
  void Show();
  HWND Handle() const { return window_; }

  // The controls, in creation order; the window owns them.
  HWND Label3 = nullptr;
  HWND Image1 = nullptr;
  HWND ProgressBar1 = nullptr;
  HWND Edit1 = nullptr;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  HWND Panel1 = nullptr;

  TDecryptCommand Command{*this};
  TUnZip& UnZip1 = Command.UnZip1;

  // The decrypt command.
  void Button1Click();
  // Closes the window, which ends the program; while the command runs, stops it instead.
  void Button2Click();
  void UnZip1TotalPercentDone(TUnZip& sender, int32_t percent);

  // What was typed into the password field (UTF-8).
  std::string Password() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  HWND Control(const wchar_t* kind, const std::string& text, DWORD style, int id, int left,
               int top, int width, int height, DWORD extendedStyle = 0);

  void ShowPleaseWait() override;
  void ShowProgressBar() override;
  void SetProgress(int32_t percent) override;
  void HideProgress() override;
  void ReturnFocusToPassword() override;
  void HideWindow() override;

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HICON picture_ = nullptr;
  HICON smallIcon_ = nullptr;
  HBRUSH face_ = nullptr;
};

// The window class of frmMain, as tests and tools find its windows.
inline constexpr const wchar_t* kMainWindowClass = L"TfrmMain";
// Control ids: none is IDOK or IDCANCEL, which the dialog keys Enter and Escape send, so
// neither key presses a button.
enum TMainControlId : int {
  idLabel3 = 101,
  idImage1,
  idProgressBar1,
  idEdit1,
  idButton1,
  idButton2,
  idPanel1
};
