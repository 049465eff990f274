/*
 * Checks the decrypt window TfrmMain: where its controls sit, their captions and start states, the
 * window-manager hints of a fixed window, the font it resolves, the star-echo password field and
 * its tab order, and what the decrypt and close buttons do. The MainWindow fixture installs a
 * recording user interface, so message boxes, cursor changes and ProcessMessages calls are
 * captured instead of shown. It also points the application's executable name at a temporary
 * sample.run, and PackSample packs a folder there so the decrypt button has something to restore.
 * Tests that need a real display start the test Xvfb first.
 */
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "app/application.h"
#include "app/encrypt_messages.h"
#include "app/fltk/folder_lock_icon.h"
#include "app/fltk/frm_main.h"
#include "app/fltk/song_font.h"
#include "app/fltk/star_input.h"
#include "app/messages.h"
#include "packaging/folder_lock.xpm"
#include "tests/app/app_test_support.h"
#include "tests/app/x_properties.h"
#include "tests/app/xvfb_display.h"

namespace {

namespace fs = std::filesystem;
using app_testing::Quote;
using app_testing::RunFolderEncrypt;
using app_testing::Snapshot;
using app_testing::SystemPath;
using app_testing::TRecordingUserInterface;

class MainWindow : public ::testing::Test {
 protected:
  // Order matters here. The interface is set before any window is built, so every box a window
  // raises lands in ui_.Boxes, and ResetTerminated clears the flag an earlier test may have left
  // set.
  void SetUp() override {
    SetUserInterface(&ui_);
    Application().ResetTerminated();
    // Any file-system action would happen beside this executable.
    Application().SetExeName(SystemPath(dir_.Path() / "sample.run"));
  }
  // Unhooks ui_ before it is destroyed with the fixture, and clears the executable name so that
  // later tests do not act beside this temporary folder.
  void TearDown() override {
    SetUserInterface(nullptr);
    Application().SetExeName("");
  }
  void NeedDisplay() { ASSERT_TRUE(app_testing::OpenTestDisplay()) << "Xvfb did not start"; }

  // A key pressed while the window has the focus, as the event loop would deliver it.
  static int Key(TfrmMain& window, int key, const char* text = "") {
    Fl::e_keysym = key;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    Fl::e_state = 0;
    return Fl::handle(FL_KEYBOARD, &window);
  }
  static void Type(TfrmMain& window, const std::string& text) {
    // One key event per UTF-8 character, with the first byte as keysym and the full bytes as text;
    // for example, 密码 pw is five events.
    for (const std::string& c : Utf8Characters(text)) Key(window, c[0] & 0xFF, c.c_str());
  }

  // Packs a sample folder into dir_/sample.run with password "pw".
  void PackSample() {
    WriteFileBytes(dir_.Path() / "program", "program stand-in" + std::string(4, '\0'));
    app_testing::MakeSampleFolder(dir_.Path() / "src" / "sample");
    // The archive is written to the same path the fixture gave as the executable name. The decrypt
    // button therefore restores it into dir_ as sample, next to src/sample for comparison.
    ASSERT_EQ(RunFolderEncrypt(Quote(dir_.Path() / "src" / "sample") + " -p pw -o " +
                               Quote(dir_.Path() / "sample.run") + " --program " +
                               Quote(dir_.Path() / "program")),
              0);
  }
  static void WriteFileBytes(const fs::path& p, const std::string& bytes) {
    testing_support::WriteFile(p, bytes);
  }

  testing_support::TempDir dir_;
  TRecordingUserInterface ui_;
};

// Expected geometry, caption and start visibility of one control, checked in the window's creation
// order.
struct TControlCase {
  const char* Name;
  const Fl_Widget* Control;
  int X, Y, W, H;
  const char* Caption;  // nullptr: no caption to check
  bool VisibleAtStart;
};

TEST_F(MainWindow, ControlsSitWhereTheWindowDescriptionPutsThem) {
  TfrmMain window;
  const TControlCase controls[] = {
      {"Label3", window.Label3, 19, 14, 156, 12, "请输入要解密的文件夹口令：", true},
      {"Image1", window.Image1, 22, 59, 37, 33, nullptr, true},
      {"ProgressBar1", window.ProgressBar1, 13, 92, 196, 13, nullptr, false},
      {"Edit1", window.Edit1, 17, 34, 185, 20, nullptr, true},
      {"Button1", window.Button1, 91, 63, 45, 21, "解密", true},
      {"Button2", window.Button2, 156, 63, 45, 21, "关闭", true},
      {"Panel1", window.Panel1, 8, 91, 217, 18, "正在对文件夹进行解密处理，请稍后...", false},
  };
  // Exactly seven children, so the index loop below proves both the creation order and that no
  // other widget was added.
  ASSERT_EQ(window.children(), 7) << "nothing else sits in the window";
  for (int i = 0; i < 7; ++i) {
    const TControlCase& c = controls[i];
    const Fl_Widget* control = c.Control;
    EXPECT_EQ(window.child(i), control) << c.Name << " in creation order";
    EXPECT_EQ(control->x(), c.X) << c.Name;
    EXPECT_EQ(control->y(), c.Y) << c.Name;
    EXPECT_EQ(control->w(), c.W) << c.Name;
    EXPECT_EQ(control->h(), c.H) << c.Name;
    EXPECT_EQ(control->visible() != 0, c.VisibleAtStart) << c.Name;
    // Every control uses a 12-point label.
    EXPECT_EQ(control->labelsize(), 12) << c.Name;
    if (c.Caption != nullptr) {
      EXPECT_STREQ(control->label(), c.Caption) << c.Name;
    }
  }
  EXPECT_EQ(window.Edit1->Text(), "");
  EXPECT_NE(window.Image1->image(), nullptr);
  EXPECT_EQ(window.Panel1->labelcolor(), fl_rgb_color(128, 0, 128)) << "purple";
  EXPECT_EQ(window.ProgressBar1->minimum(), 0);
  EXPECT_EQ(window.ProgressBar1->maximum(), 100);
  EXPECT_EQ(window.ProgressBar1->value(), 0);
}

TEST_F(MainWindow, IsAFixedCentredWindowWithOnlyACloseBox) {
  NeedDisplay();
  TfrmMain window;
  window.show();
  Fl::check();
  EXPECT_STREQ(window.label(), "解密");
  EXPECT_EQ(window.w(), 220);
  EXPECT_EQ(window.h(), 114);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_work_area(sx, sy, sw, sh);
  // Centred in the work area: for a 1024 x 768 area at the origin this gives x = (1024 - 220) / 2
  // = 402 and y = (768 - 114) / 2 = 327.
  EXPECT_EQ(window.x(), sx + (sw - 220) / 2);
  EXPECT_EQ(window.y(), sy + (sh - 114) / 2);
  const app_testing::TWindowHints hints = app_testing::ReadWindowHints(window);
  EXPECT_EQ(hints.MinWidth, 220);
  EXPECT_EQ(hints.MaxWidth, 220) << "the border is not resizable";
  EXPECT_EQ(hints.MinHeight, 114);
  EXPECT_EQ(hints.MaxHeight, 114);
  EXPECT_EQ(hints.MotifFunctions, 4u | 32u) << "move and close only";
  EXPECT_EQ(hints.MotifDecorations, 2u | 8u | 16u) << "border, title, system menu";
  EXPECT_EQ(hints.WindowType, "_NET_WM_WINDOW_TYPE_NORMAL");
  EXPECT_EQ(hints.AllowedActions,
            (std::vector<std::string>{"_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE"}));
  EXPECT_EQ(hints.IconSizes, (std::vector<int>{32, 16})) << "a 32 and a 16 pixel icon";
  window.hide();
}

TEST_F(MainWindow, TheSongFaceResolvesToASongOrMingFace) {
  TfrmMain window;
  const std::string used = std::string(Fl::get_font(FL_HELVETICA)).substr(1);  // after " "
  std::set<std::string> songFaces;
  // SongFamilies is a nullptr-terminated list, and the face in use must be one of its entries.
  for (const char* const* f = SongFamilies(); *f != nullptr; ++f) songFaces.insert(*f);
  EXPECT_EQ(songFaces.count(used), 1u) << "resolved to " << used;
  EXPECT_EQ(FL_NORMAL_SIZE, 12);
  EXPECT_EQ(window.Edit1->textsize(), 12);
}

// With only a Hei face installed and a locale that is not Chinese, the windows still draw
// Chinese: with that face, which holds every character of both windows' texts.
TEST(ChineseFace, AnyFaceForChineseStandsInWhereNoSongFaceIs) {
  const fs::path hei = "/usr/share/fonts/truetype/wqy";
  if (!fs::exists(hei)) GTEST_SKIP() << "fonts-wqy-zenhei is not installed";
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.Path() / "fonts.conf",
                             "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig><dir>" +
                                 hei.string() + "</dir><cachedir>" +
                                 (dir.Path() / "cache").string() + "</cachedir></fontconfig>\n");
  // Points fontconfig at a private configuration that holds only the Hei directory, with its own
  // cache directory, and forces a locale that is not Chinese. The previous values are saved first
  // so they can be put back at the end.
  const std::string oldFile = std::getenv("FONTCONFIG_FILE") ? std::getenv("FONTCONFIG_FILE") : "";
  ::setenv("FONTCONFIG_FILE", (dir.Path() / "fonts.conf").c_str(), 1);
  const bool hadLocale = std::getenv("LC_ALL") != nullptr;
  const std::string oldLocale = hadLocale ? std::getenv("LC_ALL") : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // Fontconfig has to reload to see the new FONTCONFIG_FILE.
  ASSERT_EQ(FcInitReinitialize(), FcTrue);
  EXPECT_EQ(FindSongFace(), "") << "no Song face in this configuration";
  const std::string face = FindChineseFace();
  // rfind at position 0 is a prefix test: the face must begin with that family name.
  EXPECT_EQ(face.rfind("WenQuanYi Zen Hei", 0), 0u) << face;

  // The name is matched with configuration and default substitutions, the same steps fontconfig
  // uses when a font is requested, so the check runs on the font that would actually be chosen.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  ASSERT_NE(match, nullptr);
  FcCharSet* characters = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(match, FC_CHARSET, 0, &characters), FcResultMatch);
  const std::string texts = std::string(msg::kWindowCaption) + msg::kPrompt + encrypt_msg::kFolder +
                            encrypt_msg::kPassword + encrypt_msg::kConfirmation +
                            encrypt_msg::kCipher + encrypt_msg::kDeleteFolder +
                            encrypt_msg::kGenerate + encrypt_msg::kExecuteBitHint +
                            encrypt_msg::kGeneratedNote;
  // Every non-ASCII character of both windows' texts must be in the matched font's character set;
  // ASCII is skipped.
  for (const std::string& c : Utf8Characters(texts)) {
    if (static_cast<unsigned char>(c[0]) < 0x80) continue;
    FcChar32 code = 0;
    FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(c.data()), &code, static_cast<int>(c.size()));
    EXPECT_TRUE(FcCharSetHasChar(characters, code)) << c;
  }
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  // Puts the environment back and reloads fontconfig so later tests see the normal fonts again.
  if (oldFile.empty()) {
    ::unsetenv("FONTCONFIG_FILE");
  } else {
    ::setenv("FONTCONFIG_FILE", oldFile.c_str(), 1);
  }
  if (hadLocale) {
    ::setenv("LC_ALL", oldLocale.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  FcInitReinitialize();
}

TEST_F(MainWindow, PasswordFieldEchoesStarsAndHasTheFocusFirst) {
  NeedDisplay();
  TfrmMain window;
  window.show();
  Fl::check();
  EXPECT_EQ(Fl::focus(), window.Edit1);
  Type(window, "密码 pw");
  // The five characters 密, 码, space, p and w give five stars.
  EXPECT_STREQ(window.Edit1->value(), "*****") << "every character shows as *";
  EXPECT_EQ(window.Edit1->Text(), "密码 pw");
  Key(window, FL_BackSpace);
  EXPECT_EQ(window.Edit1->Text(), "密码 p");
  // Home then Delete removes the first character, 密, and the typed * takes its place. The * is
  // stored as a character, not treated as the mask.
  Key(window, FL_Home);
  Key(window, FL_Delete);
  Type(window, "*");
  EXPECT_EQ(window.Edit1->Text(), "*码 p") << "a typed * is a character like any other";
  EXPECT_STREQ(window.Edit1->value(), "****");
  // With everything selected, one key replaces the whole text.
  window.Edit1->SelectAll();
  Type(window, "x");
  EXPECT_EQ(window.Edit1->Text(), "x");
  window.Edit1->SetText("");
  // Tab order: the password field, the decrypt button, the close button.
  Key(window, FL_Tab);
  EXPECT_EQ(Fl::focus(), window.Button1);
  Key(window, FL_Tab);
  EXPECT_EQ(Fl::focus(), window.Button2);
  Key(window, FL_Tab);
  EXPECT_EQ(Fl::focus(), window.Edit1) << "the bar and the panel take no focus";
  window.hide();
}

TEST_F(MainWindow, EnterAndEscapeDoNothing) {
  NeedDisplay();
  TfrmMain window;
  window.show();
  Fl::check();
  Type(window, "secret");
  // Both the main and the keypad Enter are tried, then Escape, all with text in the field.
  Key(window, FL_Enter);
  Key(window, FL_KP_Enter);
  Key(window, FL_Escape);
  EXPECT_TRUE(ui_.Boxes.empty()) << "Enter must not start the decrypt command";
  EXPECT_TRUE(window.shown()) << "Escape must not close the window";
  EXPECT_FALSE(Application().Terminated());
  EXPECT_EQ(window.Edit1->Text(), "secret");
  window.hide();
}

TEST_F(MainWindow, CloseButtonAndCloseBoxEndWithoutMessageOrFiles) {
  NeedDisplay();
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "关闭");
    TfrmMain window;
    window.show();
    Fl::check();
    // The close box is imitated with FL_CLOSE as the current event, followed by the window's
    // callback.
    if (closeBox) {
      Fl::e_number = FL_CLOSE;
      window.do_callback();
    } else {
      window.Button2->do_callback();
    }
    EXPECT_FALSE(window.shown());
    EXPECT_TRUE(ui_.Boxes.empty());
    // An empty dir_ shows that neither way of closing created anything beside the executable name.
    EXPECT_TRUE(fs::is_empty(dir_.Path())) << "closing touches no file";
  }
}

TEST_F(MainWindow, ProgressHandlerMovesTheBar) {
  TfrmMain window;
  for (int percent : {0, 37, 100}) {
    // The handler is called directly first, and then through the component's OnTotalPercentDone,
    // which shows the bar is wired to the component.
    window.UnZip1TotalPercentDone(window.UnZip1, percent);
    EXPECT_EQ(window.ProgressBar1->value(), percent);
  }
  ASSERT_TRUE(window.UnZip1.OnTotalPercentDone) << "the component drives the bar";
  window.UnZip1.OnTotalPercentDone(window.UnZip1, 55);
  EXPECT_EQ(window.ProgressBar1->value(), 55);
}

TEST_F(MainWindow, DecryptButtonRestoresAndEndsTheProgram) {
  PackSample();
  TfrmMain window;
  window.Edit1->SetText("pw");
  // The run is synchronous. When do_callback returns, the folder is restored, the success box is
  // recorded, the bar has reached 100 and been hidden again, and the application is marked
  // terminated.
  window.Button1->do_callback();
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, "文件夹已经成功解密！");
  EXPECT_EQ(Snapshot(dir_.Path() / "sample"), Snapshot(dir_.Path() / "src" / "sample"));
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(window.ProgressBar1->value(), 100);
  EXPECT_FALSE(window.ProgressBar1->visible());
}

TEST_F(MainWindow, EmptyPasswordKeepsTheWindowWithTheFieldSelected) {
  TfrmMain window;
  // Blanks alone count as empty: the password is refused and Edit1 is left fully selected for
  // retyping.
  window.Edit1->SetText("   ");
  window.Button1->do_callback();
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, "请先输入文件夹密码！");
  EXPECT_FALSE(Application().Terminated());
  EXPECT_TRUE(window.Edit1->AllSelected());
}

TEST_F(MainWindow, SecondPressWhileRunningDoesNothing) {
  PackSample();
  TfrmMain window;
  int pressesDuringRun = 0;
  // ui_ calls this each time the extraction handles pending events. The first three calls press
  // the button again, and each press must be ignored while the first run continues, leaving one
  // box and one restored folder.
  ui_.OnProcessMessages = [&] {
    if (pressesDuringRun++ < 3) window.Button1->do_callback();
  };
  window.Edit1->SetText("pw");
  window.Button1->do_callback();
  EXPECT_GT(pressesDuringRun, 0) << "the extraction handled pending events";
  ASSERT_EQ(ui_.Boxes.size(), 1u);
  EXPECT_EQ(ui_.Boxes[0].Text, "文件夹已经成功解密！");
  EXPECT_EQ(Snapshot(dir_.Path() / "sample"), Snapshot(dir_.Path() / "src" / "sample"));
}

TEST_F(MainWindow, ClosingMidRunStopsAndCleansUp) {
  NeedDisplay();
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "关闭");
    // Each pass starts from a fresh dir_ and a cleared terminated flag, because the previous pass
    // terminated the application and left files behind.
    Application().ResetTerminated();
    ui_.Boxes.clear();
    fs::remove_all(dir_.Path());
    fs::create_directories(dir_.Path());
    PackSample();
    TfrmMain window;
    window.show();
    bool closed = false;
    // On the first ProcessMessages during extraction, the window is closed once, by the close box
    // or by 关闭. closed stops later calls from closing it again.
    ui_.OnProcessMessages = [&] {
      if (closed) return;
      closed = true;
      Fl::e_number = FL_CLOSE;
      closeBox ? window.do_callback() : window.Button2->do_callback();
    };
    window.Edit1->SetText("pw");
    window.Button1->do_callback();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(ui_.Boxes.empty()) << "the user closed the window: no box follows";
    EXPECT_FALSE(fs::exists(dir_.Path() / "sample")) << "the half-restored folder is removed";
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(window.visible());
    // The cursor set for the busy run must be back to the default after the abort.
    EXPECT_EQ(ui_.Cursor(), TCursor::crDefault);
  }
}

// Both windows take their picture from the XPM the installed icons come from: every pixel of
// the 32 x 32 image is the XPM's colour ("None" clear), and 16 x 16 takes every other one.
TEST(FolderLockPicture, IsTheXpmAtBothSizes) {
  std::map<char, uint32_t> colours;  // RGB, or kClear
  constexpr uint32_t kClear = 0xFF000000;
  for (int i = 1; i <= 8; ++i) {
    const std::string line = folder_lock_xpm[i];
    colours[line[0]] = line.substr(4) == "None" ? kClear : std::stoul(line.substr(5), nullptr, 16);
  }
  for (const int size : {32, 16}) {
    SCOPED_TRACE(size);
    const auto image = FolderLockImage(size);
    ASSERT_EQ(image->w(), size);
    ASSERT_EQ(image->h(), size);
    ASSERT_EQ(image->d(), 4);
    const auto* pixels = reinterpret_cast<const uint8_t*>(image->data()[0]);
    int differing = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const uint8_t* p = pixels + (y * size + x) * 4;
        const uint32_t want = colours.at(folder_lock_xpm[9 + y * 32 / size][x * 32 / size]);
        // Alpha 0 counts as clear whatever the RGB is. Any alpha other than 0 or 255 also counts
        // as a difference, so each pixel must be fully opaque or fully clear.
        const uint32_t got = p[3] == 0 ? kClear : (p[0] << 16 | p[1] << 8 | p[2]);
        if (got != want || (p[3] != 0 && p[3] != 255)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
