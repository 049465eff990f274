#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <set>

#include "app/application.h"
#include "app/folder_lock_icon.h"
#include "app/frm_main.h"
#include "tests/app/app_test_support.h"

namespace {

using app_testing::SystemPath;
using app_testing::TRecordingUserInterface;

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUserInterface(&ui_);
    Application().ResetTerminated();
    // Any file-system action would happen beside this executable.
    Application().SetExeName(SystemPath(dir_.Path() / "sample.run"));
  }
  void TearDown() override {
    SetUserInterface(nullptr);
    Application().SetExeName("");
  }

  testing_support::TempDir dir_;
  TRecordingUserInterface ui_;
};

struct TControlCase {
  const char* Name;
  QRect Geometry;
  const char* Caption;  // nullptr: no caption to check
  bool VisibleAtStart;
};

TEST_F(MainWindow, ControlsSitWhereTheWindowDescriptionPutsThem) {
  TfrmMain window;
  window.show();
  const TControlCase controls[] = {
      {"Label3", {19, 14, 156, 12}, "请输入要解密的文件夹口令：", true},
      {"Image1", {22, 59, 37, 33}, nullptr, true},
      {"ProgressBar1", {13, 92, 196, 13}, nullptr, false},
      {"Edit1", {17, 34, 185, 20}, "", true},
      {"Button1", {91, 63, 45, 21}, "解密", true},
      {"Button2", {156, 63, 45, 21}, "关闭", true},
      {"Panel1", {8, 91, 217, 18}, "正在对文件夹进行解密处理，请稍后...", false},
  };
  for (const auto& c : controls) {
    auto* control = window.findChild<QWidget*>(c.Name);
    ASSERT_NE(control, nullptr) << c.Name;
    EXPECT_EQ(control->geometry(), c.Geometry) << c.Name;
    EXPECT_EQ(control->isVisible(), c.VisibleAtStart) << c.Name;
    if (c.Caption == nullptr) continue;
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) caption = button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) caption = edit->text();
    EXPECT_EQ(caption.toStdString(), c.Caption) << c.Name;
  }
}

TEST_F(MainWindow, IsAFixedSmallWindowWithOnlyACloseBox) {
  TfrmMain window;
  window.show();
  EXPECT_EQ(window.windowTitle().toStdString(), "解密");
  EXPECT_EQ(window.size(), QSize(220, 114));
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the border is not resizable";
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(window.font().pixelSize(), 12);
  EXPECT_EQ(window.font().family().toStdString(), "宋体");
  EXPECT_EQ(window.Panel1->palette().color(QPalette::WindowText), QColor(128, 0, 128));
  EXPECT_EQ(window.ProgressBar1->minimum(), 0);
  EXPECT_EQ(window.ProgressBar1->maximum(), 100);
  EXPECT_EQ(window.ProgressBar1->value(), 0);
}

TEST_F(MainWindow, TheSongFaceResolvesToASongOrMingFace) {
  TfrmMain window;
  const std::string used = QFontInfo(window.font()).family().toStdString();
  // 宋体 itself on Windows; elsewhere one of the faces that stand in for it.
  const std::set<std::string> songFaces = {"宋体",
                                           "SimSun",
                                           "NSimSun",
                                           "AR PL UMing CN",
                                           "AR PL SungtiL GB",
                                           "Noto Serif CJK SC",
                                           "Source Han Serif SC"};
  EXPECT_EQ(songFaces.count(used), 1u) << "resolved to " << used;
  EXPECT_TRUE(QFontMetrics(window.font()).inFont(QChar(0x89E3)));  // 解
}

TEST_F(MainWindow, PasswordFieldEchoesStarsAndHasTheFocusFirst) {
  TfrmMain window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), window.Edit1);
  EXPECT_EQ(window.Edit1->echoMode(), QLineEdit::Password);
  window.Edit1->setText(QStringLiteral("密码 pw"));
  EXPECT_EQ(window.Edit1->displayText().toStdString(), "*****") << "every character shows as *";
  window.Edit1->clear();
  // Tab order: the password field, the decrypt button, the close button.
  QTest::keyClick(window.Edit1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window.Button1);
  QTest::keyClick(window.Button1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window.Button2);
  QTest::keyClick(window.Button2, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window.Edit1) << "the bar and the panel take no focus";
}

TEST_F(MainWindow, EnterAndEscapeDoNothing) {
  TfrmMain window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClicks(window.Edit1, "secret");
  QTest::keyClick(window.Edit1, Qt::Key_Return);
  QTest::keyClick(window.Edit1, Qt::Key_Enter);
  QTest::keyClick(window.Edit1, Qt::Key_Escape);
  EXPECT_TRUE(ui_.Boxes.empty()) << "Enter must not start the decrypt command";
  EXPECT_TRUE(window.isVisible()) << "Escape must not close the window";
  EXPECT_FALSE(Application().Terminated());
  EXPECT_EQ(window.Edit1->text().toStdString(), "secret");
}

TEST_F(MainWindow, CloseButtonEndsWithoutMessageOrFiles) {
  TfrmMain window;
  window.show();
  QTest::mouseClick(window.Button2, Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(ui_.Boxes.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path())) << "closing touches no file";
}

TEST_F(MainWindow, ProgressHandlerMovesTheBar) {
  TfrmMain window;
  for (int percent : {0, 37, 100}) {
    window.UnZip1TotalPercentDone(window.UnZip1, percent);
    EXPECT_EQ(window.ProgressBar1->value(), percent);
  }
  ASSERT_TRUE(window.UnZip1.OnTotalPercentDone) << "the component drives the bar";
  window.UnZip1.OnTotalPercentDone(window.UnZip1, 55);
  EXPECT_EQ(window.ProgressBar1->value(), 55);
}

TEST(FolderLockPicture, UsesSixteenColoursAtBothSizes) {
  for (int size : {32, 16}) {
    const QImage image = FolderLockImage(size);
    ASSERT_EQ(image.size(), QSize(size, size));
    QSet<QRgb> colours;
    int opaque = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (qAlpha(pixel) == 0) continue;
        ++opaque;
        colours.insert(pixel);
      }
    }
    EXPECT_LE(colours.size(), 16) << size;
    EXPECT_GT(opaque, size * size / 3) << "the picture is not empty";
  }
}

}  // namespace
