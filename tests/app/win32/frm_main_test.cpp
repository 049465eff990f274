// The Win32 window and boxes in the test program's own process, under wine: the controls of
// frmMain with their texts, places and kinds, what Enter, Escape and the close box do, the
// progress bar, and the five outcome boxes as the system shows them (caption, text, one OK
// button), read back from the box's own controls.

#include "app/win32/frm_main.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/messages.h"
#include "app/win32/win32_user_interface.h"
#include "platform/win32/wide_text.h"

namespace {

std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return Utf8Text(text);
}

RECT PlaceOf(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void ExpectPlace(HWND control, int left, int top, int width, int height) {
  const RECT place = PlaceOf(control);
  EXPECT_EQ(place.left, left);
  EXPECT_EQ(place.top, top);
  EXPECT_EQ(place.right - place.left, width);
  EXPECT_EQ(place.bottom - place.top, height);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST(Win32MainWindow, ControlsAsTheFormDescribesThem) {
  TfrmMain form;
  const HWND window = form.Handle();
  EXPECT_EQ(TextOf(window), msg::kWindowCaption);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 220);
  EXPECT_EQ(client.bottom, 114);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));

  EXPECT_EQ(TextOf(form.Label3), msg::kPrompt);
  ExpectPlace(form.Label3, 19, 14, 156, 12);
  ExpectPlace(form.Image1, 22, 59, 37, 33);
  ExpectPlace(form.ProgressBar1, 13, 92, 196, 13);
  ExpectPlace(form.Edit1, 17, 34, 185, 20);
  EXPECT_EQ(TextOf(form.Button1), msg::kDecrypt);
  ExpectPlace(form.Button1, 91, 63, 45, 21);
  EXPECT_EQ(TextOf(form.Button2), msg::kClose);
  ExpectPlace(form.Button2, 156, 63, 45, 21);
  EXPECT_EQ(TextOf(form.Panel1), msg::kPleaseWait);
  ExpectPlace(form.Panel1, 8, 91, 217, 18);

  // Stars in the password field; the strip at the bottom hidden; the bar from 0 to 100.
  EXPECT_TRUE(GetWindowLongW(form.Edit1, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(SendMessageW(form.Edit1, EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_FALSE(GetWindowLongW(form.ProgressBar1, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(GetWindowLongW(form.Panel1, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(SendMessageW(form.ProgressBar1, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(form.ProgressBar1, PBM_GETRANGE, FALSE, 0), 100);
  form.UnZip1TotalPercentDone(form.UnZip1, 42);
  EXPECT_EQ(SendMessageW(form.ProgressBar1, PBM_GETPOS, 0, 0), 42);
  // Neither button is a default button.
  EXPECT_FALSE(GetWindowLongW(form.Button1, GWL_STYLE) & BS_DEFPUSHBUTTON);
  EXPECT_FALSE(GetWindowLongW(form.Button2, GWL_STYLE) & BS_DEFPUSHBUTTON);
}

TEST(Win32MainWindow, TabGoesFromThePasswordToTheButtonsAndTypingIsKept) {
  TfrmMain form;
  form.Show();
  Pump();
  EXPECT_EQ(GetFocus(), form.Edit1);
  EXPECT_EQ(GetNextDlgTabItem(form.Handle(), form.Edit1, FALSE), form.Button1);
  EXPECT_EQ(GetNextDlgTabItem(form.Handle(), form.Button1, FALSE), form.Button2);
  EXPECT_EQ(GetNextDlgTabItem(form.Handle(), form.Button2, FALSE), form.Edit1);
  SetWindowTextW(form.Edit1, L"口令 pass");
  EXPECT_EQ(form.Password(), "口令 pass");
}

TEST(Win32MainWindow, EnterAndEscapePressNoButtonAndTheCloseBoxCloses) {
  TfrmMain form;
  form.Show();
  Pump();
  // What the dialog keys send: IDOK for Enter, IDCANCEL for Escape.
  SendMessageW(form.Handle(), WM_COMMAND, IDOK, 0);
  SendMessageW(form.Handle(), WM_COMMAND, IDCANCEL, 0);
  Pump();
  EXPECT_TRUE(IsWindowVisible(form.Handle()));
  EXPECT_FALSE(Application().Terminated());
  SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(form.Handle()));
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Shows the box on a thread of its own and reads it while it is up: caption, text and the
// buttons it has; then presses OK.
struct TShownBox {
  std::string Caption, Text;
  int Buttons = 0;
  bool Icon = false;
  int Answer = 0;
};

TShownBox ShowAndRead(const std::string& text, const std::string& caption, uint32_t flags) {
  TWin32UserInterface ui;
  auto answer = std::async(std::launch::async, [&] { return ui.MessageBox(text, caption, flags); });
  TShownBox shown;
  HWND box = nullptr;
  // The first box of a fresh session can take long to come (fonts are looked up).
  for (int i = 0; i < 1200 && !box; ++i) {
    box = FindWindowW(L"#32770", WideText(caption).c_str());
    if (!box) Sleep(50);
  }
  if (!box) {
    // The box's thread would wait for an answer for ever.
    ADD_FAILURE() << "no box captioned " << caption << " came";
    ExitProcess(1);
  }
  shown.Caption = TextOf(box);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[64] = {};
    GetClassNameW(child, kind, 64);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (std::wstring(kind) == L"Button") ++shown.Buttons;
    if (std::wstring(kind) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) shown.Icon = true;
    if (std::wstring(kind) == L"Static" && (style & SS_TYPEMASK) != SS_ICON &&
        GetWindowTextLengthW(child) > 0)
      shown.Text = TextOf(child);
  }
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  shown.Answer = answer.get();
  return shown;
}

TEST(Win32MessageBoxes, TheFiveOutcomesWithTheirCaptionsAndTexts) {
  struct TCase {
    std::string Text;
    const char* Caption;
    uint32_t Flags;
  };
  const TCase cases[] = {
      {msg::FolderExists("资料"), msg::kError, msg::kErrorFlags},
      {msg::kPasswordEmpty, msg::kNotice, msg::kNoticeFlags},
      {msg::kNothingExtracted, msg::kError, msg::kErrorFlags},
      {msg::kSuccess, msg::kNotice, msg::kNoticeFlags},
      {msg::kFailure, msg::kError, msg::kErrorFlags},
  };
  for (const TCase& c : cases) {
    const TShownBox shown = ShowAndRead(c.Text, c.Caption, c.Flags);
    EXPECT_EQ(shown.Caption, c.Caption) << c.Text;
    EXPECT_EQ(shown.Text, c.Text);
    EXPECT_EQ(shown.Buttons, 1) << c.Text;
    EXPECT_TRUE(shown.Icon) << c.Text;
    EXPECT_EQ(shown.Answer, IDOK);
  }
}

}  // namespace
