/*
 * Builds the decrypt window from plain system controls and sends its messages to the TfrmMain
 * stored in the window's user data. Button1Click reads the password field and runs Command. The
 * view methods at the end are the TDecryptView side that Command, made with this window, uses to
 * show its state. Every close goes through Button2Click: a running command is cancelled rather
 * than having its window destroyed under it. WM_DESTROY posts the quit message that ends the
 * message loop.
 */
#include "app/win32/frm_main.h"

#include "app/application.h"
#include "app/messages.h"
#include "app/win32/folder_lock_icon.h"
#include "app/win32/win32_user_interface.h"
#include "platform/win32/wide_text.h"

namespace {

constexpr int kClientWidth = 220;
constexpr int kClientHeight = 114;
constexpr COLORREF kPurple = RGB(128, 0, 128);
// Only a caption and a system menu, so the client area stays at the fixed 220 by 114 laid out
// below.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // no minimize, maximize
                                                                         // or sizing border

void RegisterWindowClass() {
  // The static initialiser runs the lambda once per process, so a second TfrmMain does not
  // register the class again, which would fail.
  static const bool registered = [] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window once it is made
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The usual system-colour convention for a class background: the colour index plus one, not a
    // brush that has to be freed.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kMainWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

void ShowAtOnce(HWND control) {
  ShowWindow(control, SW_SHOW);
  UpdateWindow(control);
}

}  // namespace

TfrmMain::TfrmMain() {
  RegisterWindowClass();
  RECT frame = {0, 0, kClientWidth, kClientHeight};
  // Grows the client rectangle by the caption and borders of kWindowStyle, so the window is
  // created with a client area of exactly 220 by 114.
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  window_ = CreateWindowExW(0, kMainWindowClass, WideText(msg::kWindowCaption).c_str(),
                            kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
  // The object pointer is stored before the window procedure is swapped in, so WindowProc finds
  // this from its first message; messages sent while CreateWindowExW runs go to DefWindowProcW,
  // the class procedure.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  // "宋体" at 12 pixels, the window's face; the system substitutes its own Song face.
  font_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, L"宋体");
  // A system brush, returned for static controls in WM_CTLCOLORSTATIC; the destructor does not
  // delete it because the system owns it.
  face_ = GetSysColorBrush(COLOR_BTNFACE);
  picture_ = FolderLockIcon(32);
  smallIcon_ = FolderLockIcon(16);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(picture_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  CreateControls();
}

TfrmMain::~TfrmMain() {
  if (IsWindow(window_)) {
    // With the pointer cleared, WindowProc passes the messages of DestroyWindow, WM_DESTROY
    // included, to DefWindowProcW, so nothing calls back into this object while it is destroyed
    // and no quit message is posted.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_) DeleteObject(font_);
  if (picture_) DestroyIcon(picture_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

HWND TfrmMain::Control(const wchar_t* kind, const std::string& text, DWORD style, int id,
                       int left, int top, int width, int height, DWORD extendedStyle) {
  // Each control is a child of the main window with its id as the menu handle, which is how
  // WM_COMMAND tells the buttons apart.
  const HWND control = CreateWindowExW(
      extendedStyle, kind, WideText(text).c_str(), WS_CHILD | style, left, top, width, height,
      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
      nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void TfrmMain::CreateControls() {
  Label3 = Control(L"STATIC", msg::kPrompt, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, idLabel3, 19, 14,
                   156, 12);
  Image1 = Control(L"STATIC", "", WS_VISIBLE | SS_ICON | SS_REALSIZEIMAGE, idImage1, 22, 59, 37,
                   33);
  SendMessageW(Image1, STM_SETICON, reinterpret_cast<WPARAM>(picture_), 0);
  // Setting the icon sized the control to it; the picture keeps its own size, the icon at its
  // top left.
  SetWindowPos(Image1, nullptr, 0, 0, 37, 33, SWP_NOMOVE | SWP_NOZORDER);
  // Made without WS_VISIBLE: it stays hidden until ShowProgressBar, and its range of 0 to 100
  // matches the percent that UnZip1TotalPercentDone passes on.
  ProgressBar1 = Control(PROGRESS_CLASSW, "", 0, idProgressBar1, 13, 92, 196, 13);
  SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
  SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
  // Every typed character shows as "*"; tab order 0, so it has the focus when the window opens.
  Edit1 = Control(L"EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, idEdit1,
                  17, 34, 185, 20, WS_EX_CLIENTEDGE);
  SendMessageW(Edit1, EM_SETPASSWORDCHAR, L'*', 0);
  // Plain push buttons: neither is the window's default or cancel button.
  Button1 = Control(L"BUTTON", msg::kDecrypt, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, idButton1,
                    91, 63, 45, 21);
  Button2 = Control(L"BUTTON", msg::kClose, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, idButton2,
                    156, 63, 45, 21);
  // Reaches 5 pixels beyond the client area and is clipped there.
  Panel1 = Control(L"STATIC", msg::kPleaseWait, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX,
                   idPanel1, 8, 91, 217, 18);
}

void TfrmMain::Show() {
  RECT frame;
  GetWindowRect(window_, &frame);
  RECT desktop;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centres on the work area by integer halving: with a work area 1920 wide and a window 226 wide,
  // left is (1920 - 226) / 2 = 847.
  SetWindowPos(window_, nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
               desktop.top + (desktop.bottom - desktop.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  // SetForegroundWindow first, so the focus set here lands in a window that is active.
  SetFocus(Edit1);
}

LRESULT CALLBACK TfrmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->Handle(message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TfrmMain::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Enter and Escape come as IDOK and IDCANCEL: no button answers to them.
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == idButton1) Button1Click();
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == idButton2) Button2Click();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      // Every static control gets the button-face background; only Panel1, the wait message, is
      // drawn in purple.
      SetTextColor(dc, reinterpret_cast<HWND>(lParam) == Panel1 ? kPurple
                                                                 : GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(face_);
    }
    case WM_SETCURSOR:
      // The application's cursor, over the window and every control of it.
      if (const TWin32UserInterface* ui = Win32UserInterface();
          ui && ui->Cursor() != TCursor::crDefault && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(ui->CursorShape());
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // The caption's close box takes the same path as the close button, so it cannot destroy the
      // window while the command runs.
      Button2Click();
      return 0;
    case WM_DESTROY:
      // Ends the GetMessageW loop that drives this window.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

std::string TfrmMain::Password() const {
  const int length = GetWindowTextLengthW(Edit1);
  // One wide character more than the length leaves room for the terminator that GetWindowTextW
  // always writes; for "ab" the buffer holds 3 and got is 2.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(Edit1, text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  std::string password = Utf8Text(text);
  // The wide copy is wiped once the UTF-8 copy exists, so the password stays only in the string
  // returned.
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  return password;
}

void TfrmMain::Button1Click() {
  std::string password = Password();
  // The program's own file is passed because the folder to restore is carried by this copy of the
  // program.
  const TDecryptOutcome outcome = Command.Run(Application().ExeName(), password);
  // Wipes the UTF-8 copy of the password whatever the outcome.
  SecureZeroMemory(password.data(), password.size());
  if (EndsTheProgram(outcome)) {
    // Terminate makes the loop condition in wWinMain false; the posted quit message wakes
    // GetMessageW if it is waiting.
    Application().Terminate();
    PostQuitMessage(0);
  }
}

void TfrmMain::Button2Click() {
  // The decrypt command is on the stack below this message: let it stop, clean up and end
  // the program itself.
  if (Command.Running()) {
    Command.Cancel();
    return;
  }
  // WM_DESTROY follows and posts the quit message.
  DestroyWindow(window_);
}

void TfrmMain::UnZip1TotalPercentDone(TUnZip&, int32_t percent) {
  // The percent is passed as it stands; the bar's range is 0 to 100.
  SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

// ShowAtOnce paints through UpdateWindow, which does not wait for the message loop, so the panel
// shows even while the command holds the thread.
void TfrmMain::ShowPleaseWait() { ShowAtOnce(Panel1); }

void TfrmMain::ShowProgressBar() {
  // The bar and the panel occupy nearly the same place, so one is hidden before the other is
  // shown.
  ShowWindow(Panel1, SW_HIDE);
  ShowAtOnce(ProgressBar1);
}

void TfrmMain::SetProgress(int32_t percent) { UnZip1TotalPercentDone(UnZip1, percent); }

void TfrmMain::HideProgress() {
  ShowWindow(ProgressBar1, SW_HIDE);
  ShowWindow(Panel1, SW_HIDE);
  // Erases and repaints at once, so the area under the hidden bar and panel is cleared even before
  // the loop runs again.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void TfrmMain::ReturnFocusToPassword() {
  // The focus is taken only when the window is visible; the selection is always set, so the next
  // keystroke replaces the whole password.
  if (IsWindowVisible(window_)) SetFocus(Edit1);
  SendMessageW(Edit1, EM_SETSEL, 0, -1);
}

void TfrmMain::HideWindow() { ShowWindow(window_, SW_HIDE); }
