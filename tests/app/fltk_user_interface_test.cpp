/*
 * Checks the FLTK message box end to end on the test Xvfb display. A timer armed before MessageBox
 * fires inside the box's modal loop, where AnswerBox records the caption, the visible labels and
 * buttons, and the icon, then presses the requested button or closes the box. Each parameter case
 * pairs a flag combination with the buttons expected and the ID MessageBox must return. Smaller
 * tests cover BoxButtons, ProcessMessages and FltkFileFilter.
 */
#include "app/fltk/fltk_user_interface.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>

#include "tests/app/xvfb_display.h"

namespace {

struct TSeenBox {
  std::string Caption;
  std::set<std::string> Labels;  // of every visible widget in the box
  std::set<std::string> Buttons;
  TBoxIcon Icon = TBoxIcon::NoIcon;
  bool IconShown = false;
  bool Seen = false;
};

// Shared with AnswerBox through the timer's void pointer; it lives on the test's stack and is
// filled while MessageBox is still running.
struct TPress {
  const char* Button;  // nullptr: close the box (Escape, close box)
  TSeenBox Seen;
};

// Depth-first over visible widgets only. A hidden group hides everything it holds, so buttons left
// hidden for a flag combination are never recorded.
void Collect(Fl_Group& group, TSeenBox& seen) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* w = group.child(i);
    if (!w->visible()) continue;
    if (w->label() != nullptr) seen.Labels.insert(w->label());
    if (dynamic_cast<Fl_Button*>(w) != nullptr) seen.Buttons.insert(w->label());
    if (Fl_Group* inner = w->as_group()) Collect(*inner, seen);
  }
}

// Returns the first visible button with that label, or nullptr. Only the button's own visible flag
// is checked; groups are searched whether they are shown or not.
Fl_Button* Find(Fl_Group& group, const char* label) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* w = group.child(i);
    auto* button = dynamic_cast<Fl_Button*>(w);
    if (button != nullptr && w->visible() && std::strcmp(w->label(), label) == 0) return button;
    if (Fl_Group* inner = w->as_group()) {
      if (Fl_Button* found = Find(*inner, label)) return found;
    }
  }
  return nullptr;
}

// Runs inside the box's own event loop: looks at the box, then answers it.
void AnswerBox(void* data) {
  auto* press = static_cast<TPress*>(data);
  // The box window may not be modal yet when the timer first fires. Rescheduling every 0.02 s
  // waits for it instead of answering nothing.
  Fl_Window* box = Fl::modal();
  if (box == nullptr) {
    Fl::repeat_timeout(0.02, AnswerBox, data);
    return;
  }
  press->Seen.Seen = true;
  press->Seen.Caption = box->label() != nullptr ? box->label() : "";
  Collect(*box, press->Seen);
  press->Seen.Icon = ShownBoxIcon();
  press->Seen.IconShown = fl_message_icon()->visible() != 0;
  Fl_Button* button = press->Button != nullptr ? Find(*box, press->Button) : nullptr;
  if (button != nullptr) {
    button->do_callback();
  } else {
    // With no button to press, FL_CLOSE as the current event makes the window callback act as a
    // close from the window manager. The Closed cases expect this to give IDOK for OK alone and
    // IDNO for Yes/No.
    Fl::e_number = FL_CLOSE;
    box->do_callback();
  }
}

struct TBoxCase {
  const char* Name;
  uint32_t Flags;
  TBoxIcon Icon;
  std::set<std::string> Buttons;
  const char* Press;
  int Answer;
};

void PrintTo(const TBoxCase& c, std::ostream* out) { *out << c.Name; }

class FltkMessageBox : public ::testing::TestWithParam<TBoxCase> {};

TEST_P(FltkMessageBox, ShowsCaptionTextIconAndButtonsAndReportsThePress) {
  ASSERT_TRUE(app_testing::OpenTestDisplay());
  const TBoxCase& c = GetParam();
  TPress press{c.Press, {}};
  // Armed before MessageBox so that it fires inside the box's nested event loop.
  Fl::add_timeout(0.02, AnswerBox, &press);
  TFltkUserInterface ui;
  EXPECT_EQ(ui.MessageBox("文件夹已经成功解密！", "提示", c.Flags), c.Answer);
  ASSERT_TRUE(press.Seen.Seen) << "no modal box came up";
  EXPECT_EQ(press.Seen.Caption, "提示");
  EXPECT_EQ(press.Seen.Labels.count("文件夹已经成功解密！"), 1u);
  EXPECT_EQ(press.Seen.Buttons, c.Buttons);
  EXPECT_EQ(press.Seen.Icon, c.Icon);
  EXPECT_EQ(press.Seen.IconShown, c.Icon != TBoxIcon::NoIcon);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FltkMessageBox,
    ::testing::Values(
        // The five outcome boxes: information or error, OK only.
        TBoxCase{"InformationOk",
                 MB_OK | MB_ICONINFORMATION,
                 TBoxIcon::Information,
                 {"确定"},
                 "确定",
                 IDOK},
        TBoxCase{"ErrorOk", MB_OK | MB_ICONERROR, TBoxIcon::Error, {"确定"}, "确定", IDOK},
        TBoxCase{"ErrorClosed", MB_OK | MB_ICONERROR, TBoxIcon::Error, {"确定"}, nullptr, IDOK},
        // The overwrite prompt: Yes and No; closing it answers No.
        TBoxCase{"QuestionYes",
                 MB_YESNO | MB_ICONQUESTION,
                 TBoxIcon::Question,
                 {"是", "否"},
                 "是",
                 IDYES},
        TBoxCase{"QuestionClosedIsNo",
                 MB_YESNO | MB_ICONQUESTION,
                 TBoxIcon::Question,
                 {"是", "否"},
                 nullptr,
                 IDNO},
        // The insert-disk prompt: OK and Cancel.
        TBoxCase{"WarningCancel",
                 MB_OKCANCEL | MB_ICONWARNING,
                 TBoxIcon::Warning,
                 {"确定", "取消"},
                 "取消",
                 IDCANCEL},
        TBoxCase{"OkCancelOk", MB_OKCANCEL, TBoxIcon::NoIcon, {"确定", "取消"}, "确定", IDOK},
        TBoxCase{
            "YesNoCancelNo", MB_YESNOCANCEL, TBoxIcon::NoIcon, {"是", "否", "取消"}, "否", IDNO},
        TBoxCase{"AbortRetryIgnoreIgnore",
                 MB_ABORTRETRYIGNORE,
                 TBoxIcon::NoIcon,
                 {"中止", "重试", "忽略"},
                 "忽略",
                 IDIGNORE}),
    [](const auto& info) { return std::string(info.param.Name); });

// These IDs match what closing returns in the cases above: IDOK for MB_OK and IDNO for MB_YESNO.
TEST(FltkBoxButtons, TheFirstIsTheAnswerThatChangesNothing) {
  EXPECT_EQ(BoxButtons(MB_OK).Id[0], IDOK);
  EXPECT_EQ(BoxButtons(MB_YESNO).Id[0], IDNO);
  EXPECT_EQ(BoxButtons(MB_OKCANCEL).Id[0], IDCANCEL);
  EXPECT_EQ(BoxButtons(MB_YESNOCANCEL).Id[0], IDCANCEL);
  EXPECT_EQ(BoxButtons(MB_RETRYCANCEL).Id[0], IDCANCEL);
  EXPECT_EQ(BoxButtons(MB_ABORTRETRYIGNORE).Id[0], IDABORT);
}

TEST(FltkProcessMessages, RunsWhatIsPending) {
  ASSERT_TRUE(app_testing::OpenTestDisplay());
  TFltkUserInterface ui;
  bool ran = false;
  // A zero delay makes the timeout pending at once, so ProcessMessages must run it without
  // waiting.
  Fl::add_timeout(
      0.0, [](void* flag) { *static_cast<bool*>(flag) = true; }, &ran);
  ui.ProcessMessages();
  EXPECT_TRUE(ran);
}

// Each name|pattern pair becomes name, tab, pattern, and the pairs are joined by newlines. A
// semicolon list becomes an FLTK brace alternative, so *.txt;*.doc gives {*.txt,*.doc}. Empty
// input stays empty.
TEST(FltkFileFilter, TurnsPipeListsIntoFltkFilters) {
  EXPECT_EQ(FltkFileFilter("Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|All Files (*.*)|*.*"),
            "Zip Files (*.ZIP)\t*.zip\nSFX Files (*.EXE)\t*.exe\nAll Files (*.*)\t*.*");
  EXPECT_EQ(FltkFileFilter("Text|*.txt;*.doc"), "Text\t{*.txt,*.doc}");
  EXPECT_EQ(FltkFileFilter(""), "");
}

}  // namespace
