/*
 * Drives TQtUserInterface against a live QApplication. A zero-delay timer answers each message
 * box: it fires inside the box's modal loop, records what the box showed and presses a button, so
 * MessageBox returns without a user. Other tests check the wait cursor's override, that
 * ProcessMessages runs queued events, and how QtFileFilter rewrites pipe-separated filter lists.
 */
#include "app/qt_user_interface.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

struct TSeenBox {
  std::string Text;
  std::string Caption;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  // Starts true so that a box the timer never found also fails the parent check, not only the text
  // checks.
  bool HasParent = true;
};

// Shows a box through the hook and presses `press` in it as soon as it is up.
int ShowAndPress(uint32_t flags, QMessageBox::StandardButton press, TSeenBox& seen) {
  // The timer is queued before MessageBox blocks. It fires only once the box's modal event loop
  // runs, when the box is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen = {box->text().toStdString(), box->windowTitle().toStdString(), box->icon(),
            box->standardButtons(), box->parent() != nullptr};
    if (QAbstractButton* button = box->button(press)) {
      button->click();
    } else {
      // A button the box lacks cannot be clicked; rejecting closes the box anyway, so the test
      // cannot hang.
      box->reject();
    }
  });
  TQtUserInterface ui;
  return ui.MessageBox("文件夹已经成功解密！", "提示", flags);
}

struct TBoxCase {
  uint32_t Flags;
  QMessageBox::Icon Icon;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Press;
  // The ID value MessageBox must return after Press is clicked.
  int Answer;
};

class QtMessageBox : public ::testing::TestWithParam<TBoxCase> {};

TEST_P(QtMessageBox, ShowsTheRequestedIconAndButtonsAndReportsThePress) {
  const TBoxCase& c = GetParam();
  TSeenBox seen;
  EXPECT_EQ(ShowAndPress(c.Flags, c.Press, seen), c.Answer);
  EXPECT_EQ(seen.Text, "文件夹已经成功解密！");
  EXPECT_EQ(seen.Caption, "提示");
  EXPECT_EQ(seen.Icon, c.Icon);
  EXPECT_EQ(seen.Buttons, c.Buttons);
  EXPECT_FALSE(seen.HasParent) << "owned by the application, not by a window";
}

using B = QMessageBox;
INSTANTIATE_TEST_SUITE_P(
    Flags, QtMessageBox,
    ::testing::Values(
        TBoxCase{MB_OK | MB_ICONINFORMATION, B::Information, B::Ok, B::Ok, IDOK},
        TBoxCase{MB_OK | MB_ICONERROR, B::Critical, B::Ok, B::Ok, IDOK},
        // The overwrite prompt: Yes and No.
        TBoxCase{MB_YESNO | MB_ICONQUESTION, B::Question, B::Yes | B::No, B::Yes, IDYES},
        TBoxCase{MB_YESNO | MB_ICONQUESTION, B::Question, B::Yes | B::No, B::No, IDNO},
        // The insert-disk prompt: OK and Cancel.
        TBoxCase{MB_OKCANCEL | MB_ICONWARNING, B::Warning, B::Ok | B::Cancel, B::Cancel, IDCANCEL},
        TBoxCase{MB_OKCANCEL, B::NoIcon, B::Ok | B::Cancel, B::Ok, IDOK}));

TEST(QtCursor, HourglassIsSetOnceAndFullyUndone) {
  TQtUserInterface ui;
  ui.SetCursor(TCursor::crHourGlass);
  // Setting the hourglass twice must not stack two overrides: a single crDefault has to leave no
  // override cursor at all.
  ui.SetCursor(TCursor::crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(ui.Cursor(), TCursor::crHourGlass);
  ui.SetCursor(TCursor::crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(ui.Cursor(), TCursor::crDefault);
}

TEST(QtProcessMessages, RunsWhatIsPending) {
  TQtUserInterface ui;
  bool ran = false;
  // A zero timer runs only when events are processed, so ran proves that ProcessMessages pumped
  // the queue.
  QTimer::singleShot(0, [&] { ran = true; });
  ui.ProcessMessages();
  EXPECT_TRUE(ran);
}

TEST(QtFileFilter, TurnsPipeListsIntoQtFilters) {
  EXPECT_EQ(QtFileFilter("Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|All Files (*.*)|*.*"),
            "Zip Files (*.ZIP) (*.zip);;SFX Files (*.EXE) (*.exe);;All Files (*.*) (*.*)");
  // Each description|patterns pair becomes description (patterns), and pairs are joined by ;;.
  // Semicolons inside patterns turn into spaces, and an empty list stays empty.
  EXPECT_EQ(QtFileFilter("Text|*.txt;*.doc"), "Text (*.txt *.doc)");
  EXPECT_EQ(QtFileFilter(""), "");
}

}  // namespace
