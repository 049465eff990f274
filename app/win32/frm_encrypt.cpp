/*
 * The packer's main window, built by hand in plain Win32. Each frame's messages go to a static
 * procedure that finds the object through the window's user data and forwards them to a member
 * handler. 加密 reads the fields into a request and runs the command. While it runs, the packing
 * methods disable the entries, move the bar and label, and pump messages, so closing the window
 * only asks the command to cancel. A second frame shows a generated password while the main window
 * is disabled, and passwords read from the fields are wiped after use.
 */
#include "app/win32/frm_encrypt.h"

#include <exception>
#include <utility>

#include "app/encrypt_messages.h"
#include "app/win32/folder_lock_icon.h"
#include "app/win32/win32_user_interface.h"
#include "pack/password_generator.h"
#include "pack/password_strength.h"
#include "platform/win32/wide_text.h"

namespace {

// These sizes are for the client area; CreateFrame grows the outer frame to fit them.
constexpr int kClientWidth = 380;
constexpr int kClientHeight = 262;
constexpr int kFieldX = 96;
constexpr int kFieldWidth = 272;
constexpr int kGeneratedWidth = 340;
constexpr int kGeneratedHeight = 128;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // no minimize, maximize
                                                                         // or sizing border
// The cipher choice's entries, in this order.
constexpr TPackCipher kCiphers[] = {TPackCipher::Sealed, TPackCipher::ZipCrypto};
// The strength line's colours: weak, medium, strong.
constexpr COLORREF kRatingColours[] = {RGB(192, 0, 0), RGB(160, 96, 0), RGB(0, 128, 0)};

// Both frames share this class setup; their real procedures are set in CreateFrame.
void RegisterWindowClass(const wchar_t* name) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window once it is made
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);  // fails harmlessly when it is registered already
}

// A top-level window of the class, sized for the client area, its messages going to proc
// with owner as the window's user data.
HWND CreateFrame(const wchar_t* windowClass, const std::string& caption, int width, int height,
                 HWND parent, WNDPROC proc, void* owner) {
  // AdjustWindowRectEx adds the caption and border sizes, so the client area ends up exactly width
  // by height.
  RECT frame = {0, 0, width, height};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  const HWND window = CreateWindowExW(
      0, windowClass, WideText(caption).c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
      frame.right - frame.left, frame.bottom - frame.top, parent, nullptr,
      GetModuleHandleW(nullptr), nullptr);
  // The user data is set before the procedure is swapped, so the first message that reaches proc
  // already finds its object. Messages sent during CreateWindowExW itself go to DefWindowProcW.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  return window;
}

void CentreOnDesktop(HWND window) {
  RECT frame;
  GetWindowRect(window, &frame);
  RECT desktop;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centres the window in the work area. For example, a work area 1920 wide and a window 400 wide
  // gives x = (1920 - 400) / 2 = 760.
  SetWindowPos(window, nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
               desktop.top + (desktop.bottom - desktop.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}

std::wstring WindowText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  // The +1 leaves room for the terminator. The text may come back shorter than the length asked
  // for, and a negative count is clamped to empty.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return text;
}

// A field's text in UTF-8; the wide copy is wiped, for it may be a password.
std::string FieldText(HWND control) {
  std::wstring text = WindowText(control);
  // Only the wide copy is wiped here; the UTF-8 result is the caller's to wipe.
  std::string result = Utf8Text(text);
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  return result;
}

void SetText(HWND control, const std::string& text) {
  SetWindowTextW(control, WideText(text).c_str());
}

}  // namespace

TfrmEncrypt::TfrmEncrypt(const std::string& folder, std::string program)
    : program_(std::move(program)) {
  // Both classes are registered on every construction; a second registration fails without effect.
  RegisterWindowClass(kEncryptWindowClass);
  RegisterWindowClass(kGeneratedWindowClass);
  window_ = CreateFrame(kEncryptWindowClass, encrypt_msg::kWindowCaption, kClientWidth,
                        kClientHeight, nullptr, &WindowProc, this);
  // "宋体" at 12 pixels, the window's face; the system substitutes its own Song face.
  font_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, L"宋体");
  fixedFont_ = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           FIXED_PITCH | FF_MODERN, L"Courier New");
  face_ = GetSysColorBrush(COLOR_BTNFACE);
  // The icons are destroyed in the destructor: the window uses the handles but does not destroy
  // them.
  picture_ = FolderLockIcon(32);
  smallIcon_ = FolderLockIcon(16);
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(picture_));
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  CreateControls();
  // The folder is filled in after the controls exist, and Show uses its length to pick which field
  // gets the focus.
  SetText(FolderEdit, folder);
}

TfrmEncrypt::~TfrmEncrypt() {
  // The generated window goes first. Clearing the user data before DestroyWindow keeps WM_DESTROY
  // and later messages away from Handle, so a destroy from here posts no quit and touches no
  // members.
  for (HWND* window : {&GeneratedWindow, &window_}) {
    if (*window != nullptr && IsWindow(*window)) {
      SetWindowLongPtrW(*window, GWLP_USERDATA, 0);
      DestroyWindow(*window);
    }
  }
  if (font_) DeleteObject(font_);
  if (fixedFont_) DeleteObject(fixedFont_);
  if (picture_) DestroyIcon(picture_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

HWND TfrmEncrypt::Control(HWND parent, const wchar_t* kind, const std::string& text, DWORD style,
                          int id, int left, int top, int width, int height, DWORD extendedStyle) {
  const HWND control = CreateWindowExW(
      extendedStyle, kind, WideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, left, top,
      width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      GetModuleHandleW(nullptr), nullptr);
  // Every control gets the dialog font. FALSE skips the redraw, since nothing is shown yet.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

// A field's label, right-aligned up to the field as FLTK draws it.
void TfrmEncrypt::Label(const std::string& text, int top) {
  // The label spans x 8 to 94, two pixels short of the field at 96. top + 4 centres its 16-pixel
  // text on a 22-pixel field.
  Control(window_, L"STATIC", text, SS_RIGHT | SS_NOPREFIX, idLabel, 8, top + 4, kFieldX - 10, 16);
}

void TfrmEncrypt::CreateControls() {
  // Controls that send no commands share idLabel, since Handle ignores their ID.
  const HWND picture = Control(window_, L"STATIC", "", SS_ICON | SS_REALSIZEIMAGE, idLabel, 12,
                               12, 36, 36);
  SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(picture_), 0);
  constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
  constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
  Label(encrypt_msg::kFolder, 14);
  // The field is kFieldWidth - 74 = 198 wide, ending at 294. That leaves a 6-pixel gap before the
  // 68-wide button at 96 + 272 - 68 = 300.
  FolderEdit = Control(window_, L"EDIT", "", kEdit, idFolderEdit, kFieldX, 14, kFieldWidth - 74,
                       22, WS_EX_CLIENTEDGE);
  BrowseButton = Control(window_, L"BUTTON", encrypt_msg::kBrowse, kButton, idBrowseButton,
                         kFieldX + kFieldWidth - 68, 14, 68, 22);
  Label(encrypt_msg::kPassword, 46);
  PasswordEdit = Control(window_, L"EDIT", "", kEdit | ES_PASSWORD, idPasswordEdit, kFieldX, 46,
                         kFieldWidth - 74, 22, WS_EX_CLIENTEDGE);
  // Tab goes from 口令 to 确认口令; 生成口令 comes after them.
  Label(encrypt_msg::kConfirmation, 90);
  ConfirmationEdit = Control(window_, L"EDIT", "", kEdit | ES_PASSWORD, idConfirmationEdit,
                             kFieldX, 90, kFieldWidth, 22, WS_EX_CLIENTEDGE);
  // Both password fields show '*' for every character typed.
  for (HWND edit : {PasswordEdit, ConfirmationEdit})
    SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
  GenerateButton = Control(window_, L"BUTTON", encrypt_msg::kGenerate, kButton, idGenerateButton,
                           kFieldX + kFieldWidth - 68, 46, 68, 22);
  StrengthLabel = Control(window_, L"STATIC", "", SS_LEFT | SS_NOPREFIX, idStrengthLabel, kFieldX,
                          71, kFieldWidth, 16);
  Label(encrypt_msg::kCipher, 120);
  // For a drop-down list, the height of 120 is the height of the opened list, not of the closed
  // box.
  CipherChoice = Control(window_, WC_COMBOBOXW, "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
                         idCipherChoice, kFieldX, 120, kFieldWidth, 120);
  for (const char* entry : {encrypt_msg::kAes256, encrypt_msg::kTraditional})
    SendMessageW(CipherChoice, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(WideText(entry).c_str()));
  // The first entry is selected, which kCiphers maps to Sealed.
  SendMessageW(CipherChoice, CB_SETCURSEL, 0, 0);
  DeleteCheck = Control(window_, L"BUTTON", encrypt_msg::kDeleteFolder,
                        WS_TABSTOP | BS_AUTOCHECKBOX, idDeleteCheck, kFieldX, 148, kFieldWidth,
                        22);
  ProgressBar = Control(window_, PROGRESS_CLASSW, "", 0, idProgressBar, 12, 180,
                        kClientWidth - 24, 14);
  // The range 0 to 100 matches the percent that SetProgress passes.
  SendMessageW(ProgressBar, PBM_SETRANGE32, 0, 100);
  ProgressLabel = Control(window_, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
                          idProgressLabel, 12, 198, kClientWidth - 24, 16);
  EncryptButton = Control(window_, L"BUTTON", encrypt_msg::kEncrypt, WS_TABSTOP | BS_DEFPUSHBUTTON,
                          idEncryptButton, kClientWidth - 172, 226, 76, 26);
  CloseButton = Control(window_, L"BUTTON", encrypt_msg::kClose, kButton, idCloseButton,
                        kClientWidth - 88, 226, 76, 26);
}

void TfrmEncrypt::Show() {
  CentreOnDesktop(window_);
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetForegroundWindow(window_);
  // With a folder already given, typing starts in the password field.
  SetFocus(GetWindowTextLengthW(FolderEdit) > 0 ? PasswordEdit : FolderEdit);
}

LRESULT CALLBACK TfrmEncrypt::WindowProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
  // With no user data, the message goes to DefWindowProcW. That happens before CreateFrame has set
  // the data and after the destructor or CloseGeneratedClick has cleared it.
  auto* self = reinterpret_cast<TfrmEncrypt*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->Handle(message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TfrmEncrypt::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // An edit of the password field updates the strength line. After that, only button clicks go
      // on to the switch.
      if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == idPasswordEdit) UpdateStrength();
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      switch (LOWORD(wParam)) {
        case idEncryptButton:
          EncryptClick();
          break;
        case idCloseButton:
          CloseClick();
          break;
        case idBrowseButton:
          BrowseClick();
          break;
        case idGenerateButton:
          GenerateClick();
          break;
        default:
          break;
      }
      return 0;
    case WM_CTLCOLORSTATIC: {
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      // The strength line takes the colour of rating_, which indexes kRatingColours as 0 weak, 1
      // medium, 2 strong. Every other static control gets the system text colour.
      SetTextColor(dc, reinterpret_cast<HWND>(lParam) == StrengthLabel
                           ? kRatingColours[static_cast<int>(rating_)]
                           : GetSysColor(COLOR_WINDOWTEXT));
      // The returned brush paints the static control's background. It comes from GetSysColorBrush,
      // so the destructor does not delete it.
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
      CloseClick();
      return 0;
    case WM_DESTROY:
      // Nulling window_ lets the destructor skip a window that is already gone, and
      // PostQuitMessage ends the message loop.
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

TEncryptRequest TfrmEncrypt::Request() const {
  TEncryptRequest request;
  request.Folder = FieldText(FolderEdit);
  request.Password = FieldText(PasswordEdit);
  request.Confirmation = FieldText(ConfirmationEdit);
  // CB_GETCURSEL gives 1 for the second entry, which maps to ZipCrypto. Anything else, including
  // CB_ERR, falls to Sealed.
  request.Cipher = kCiphers[SendMessageW(CipherChoice, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0];
  request.DeleteFolder = SendMessageW(DeleteCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
  request.Program = program_;
  return request;
}

void TfrmEncrypt::EncryptClick() {
  TEncryptRequest request = Request();
  // Run returns only when the packing has ended. A close during it has already set
  // close_when_stopped_.
  const TEncryptOutcome outcome = Command.Run(request);
  SecureZeroMemory(request.Password.data(), request.Password.size());
  SecureZeroMemory(request.Confirmation.data(), request.Confirmation.size());
  // A close was asked for during the run. The window is destroyed only now that Run has returned.
  if (close_when_stopped_) {
    DestroyWindow(window_);
  } else if (outcome == TEncryptOutcome::Packed || outcome == TEncryptOutcome::PackedAndDeleted) {
    // Done with: the passwords do not stay in the window for the next folder.
    SetWindowTextW(PasswordEdit, L"");
    SetWindowTextW(ConfirmationEdit, L"");
  }
}

void TfrmEncrypt::UpdateStrength() {
  std::string password = FieldText(PasswordEdit);
  // An empty password clears the line but leaves rating_ as it was, which does not matter while
  // the line is empty.
  if (password.empty()) {
    SetWindowTextW(StrengthLabel, L"");
    return;
  }
  const TPasswordStrength strength = EstimatePasswordStrength(password);
  SecureZeroMemory(password.data(), password.size());
  rating_ = strength.Rating;
  SetText(StrengthLabel, encrypt_msg::Strength(strength));
}

void TfrmEncrypt::GenerateClick() {
  std::string password;
  try {
    // If generation throws, the error is shown and the fields are left untouched.
    password = GeneratePassword();
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), encrypt_msg::kError, MB_OK | MB_ICONERROR);
    return;
  }
  SetText(PasswordEdit, password);
  SetText(ConfirmationEdit, password);
  // The window takes its own copy into its field, so the local copy can be wiped right after.
  CreateGeneratedWindow(password);
  SecureZeroMemory(password.data(), password.size());
}

// Owned by the packer's window, which waits while it shows.
void TfrmEncrypt::CreateGeneratedWindow(const std::string& password) {
  // Only one generated window exists at a time: an open one is closed first, which also re-enables
  // the main window.
  if (GeneratedWindow != nullptr) CloseGeneratedClick();
  GeneratedWindow = CreateFrame(kGeneratedWindowClass, encrypt_msg::kGeneratedCaption,
                                kGeneratedWidth, kGeneratedHeight, window_, &GeneratedProc, this);
  SendMessageW(GeneratedWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  Control(GeneratedWindow, L"STATIC", encrypt_msg::kGeneratedNote, SS_LEFT | SS_NOPREFIX,
          idLabel, 12, 8, kGeneratedWidth - 24, 40);
  GeneratedText = Control(GeneratedWindow, L"EDIT", password, WS_TABSTOP | ES_READONLY |
                          ES_AUTOHSCROLL, idGeneratedText, 12, 54, kGeneratedWidth - 24, 26,
                          WS_EX_CLIENTEDGE);
  SendMessageW(GeneratedText, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
  Control(GeneratedWindow, L"BUTTON", encrypt_msg::kCopy, WS_TABSTOP | BS_PUSHBUTTON,
          idCopyButton, kGeneratedWidth - 172, 92, 76, 26);
  Control(GeneratedWindow, L"BUTTON", encrypt_msg::kOk, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
          kGeneratedWidth - 88, 92, 76, 26);
  CentreOnDesktop(GeneratedWindow);
  // Disabling the owner makes the generated window act modally until CloseGeneratedClick enables
  // it again.
  EnableWindow(window_, FALSE);
  ShowWindow(GeneratedWindow, SW_SHOW);
  // Dialog keys such as Enter and Escape now go to the generated window.
  if (Win32UserInterface() != nullptr) Win32UserInterface()->SetDialogWindow(GeneratedWindow);
  SetFocus(GeneratedText);
  // Selects the whole password, so it can be copied at once.
  SendMessageW(GeneratedText, EM_SETSEL, 0, -1);
}

LRESULT CALLBACK TfrmEncrypt::GeneratedProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  auto* self = reinterpret_cast<TfrmEncrypt*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->HandleGenerated(message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TfrmEncrypt::HandleGenerated(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == idCopyButton) CopyGeneratedClick();
      // OK, the Cancel command and the close box all end the same way: the password is cleared and
      // the window destroyed.
      if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        CloseGeneratedClick();
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(face_);
    case WM_CLOSE:
      CloseGeneratedClick();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(GeneratedWindow, message, wParam, lParam);
}

void TfrmEncrypt::CopyGeneratedClick() {
  std::wstring text = WindowText(GeneratedText);
  if (!OpenClipboard(GeneratedWindow)) return;
  EmptyClipboard();
  // The byte count includes the terminating zero. For example, 12 characters give 26 bytes.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    CopyMemory(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    // On success the clipboard owns the memory; on failure it is freed here.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  }
  CloseClipboard();
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
}

// Shown once: closing the window forgets the password it showed.
void TfrmEncrypt::CloseGeneratedClick() {
  SetWindowTextW(GeneratedText, L"");
  // The owner is enabled again before its owned window is destroyed, so the system can give
  // activation back to it.
  EnableWindow(window_, TRUE);
  if (Win32UserInterface() != nullptr) Win32UserInterface()->SetDialogWindow(window_);
  // The user data is cleared so that messages sent while the window is destroyed skip
  // HandleGenerated.
  SetWindowLongPtrW(GeneratedWindow, GWLP_USERDATA, 0);
  DestroyWindow(GeneratedWindow);
  GeneratedWindow = GeneratedText = nullptr;
  SetForegroundWindow(window_);
  SetFocus(ConfirmationEdit);
}

void TfrmEncrypt::BrowseClick() {
  std::string chosen;
  const std::string start = FieldText(FolderEdit);
  // On cancel the field keeps its old text and the focus stays where it was.
  if (!UserInterface().ChooseDirectory(start, chosen)) return;
  SetText(FolderEdit, chosen);
  SetFocus(PasswordEdit);
}

void TfrmEncrypt::CloseClick() {
  // While the command runs, Cancel only asks it to stop. EncryptClick destroys the window after
  // Run returns.
  if (Command.Running()) {
    // The packing is below this message on the stack: it stops, removes what it wrote, and
    // the window closes when the command has returned.
    close_when_stopped_ = true;
    Command.Cancel();
    return;
  }
  DestroyWindow(window_);
}

void TfrmEncrypt::SetEntriesActive(bool active) {
  // 关闭 and the progress controls are left out, so 关闭 stays usable while the packing runs.
  for (HWND entry : {FolderEdit, BrowseButton, PasswordEdit, GenerateButton, ConfirmationEdit,
                     CipherChoice, DeleteCheck, EncryptButton})
    EnableWindow(entry, active ? TRUE : FALSE);
}

void TfrmEncrypt::PackingStarted() {
  SendMessageW(ProgressBar, PBM_SETPOS, 0, 0);
  SetWindowTextW(ProgressLabel, L"");
  SetEntriesActive(false);
  // 关闭 keeps the focus the disabled fields lose, so Escape still stops the packing.
  SetFocus(CloseButton);
}

void TfrmEncrypt::SetProgress(int percent, const std::string& text) {
  SendMessageW(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  const std::wstring wide = WideText(text);
  // The label is rewritten only when its text changes, sparing a repaint on every step.
  if (WindowText(ProgressLabel) != wide) SetWindowTextW(ProgressLabel, wide.c_str());
}

// Until a message comes or the time is up, then whatever is waiting.
void TfrmEncrypt::WaitForEvents(double seconds) {
  // The seconds are truncated to milliseconds; 0.05 waits at most 50 ms.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(seconds * 1000), QS_ALLINPUT);
  ProcessMessages();
}

void TfrmEncrypt::PackingEnded() {
  SetWindowTextW(ProgressLabel, L"");
  SendMessageW(ProgressBar, PBM_SETPOS, 0, 0);
  SetEntriesActive(true);
}

void TfrmEncrypt::ReturnFocusToPassword() {
  // The focus moves only when the window is visible, but the password's text is selected either
  // way.
  if (IsWindowVisible(window_)) SetFocus(PasswordEdit);
  SendMessageW(PasswordEdit, EM_SETSEL, 0, -1);
}
