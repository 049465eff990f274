// The packer's window in this process, on the tests' own Xvfb: a fixed window with only a
// close box and the folder-lock icons, its controls' defaults, where the focus starts and
// goes on Tab, and the password fields' stars.

#include "app/fltk/frm_encrypt.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstring>

#include "app/fltk/star_input.h"
#include "tests/app/x_properties.h"
#include "tests/app/xvfb_display.h"

namespace {

// A key pressed while the window has the focus, as the event loop would deliver it.
int Key(TfrmEncrypt& window, int key, const char* text = "") {
  // Sets FLTK's current-event globals by hand and hands FL_KEYBOARD to the window, which routes it
  // to the focused widget. Clearing e_state keeps out any modifier left from an earlier event. The
  // return value of Fl::handle says whether a widget took the key.
  Fl::e_keysym = key;
  Fl::e_text = const_cast<char*>(text);
  Fl::e_length = static_cast<int>(std::strlen(text));
  Fl::e_state = 0;
  return Fl::handle(FL_KEYBOARD, &window);
}

TEST(EncryptForm, IsAFixedWindowWithOnlyACloseBoxAndTheIcons) {
  ASSERT_TRUE(app_testing::OpenTestDisplay()) << "Xvfb did not start";
  TfrmEncrypt window("/tmp", "folder-decrypt");
  window.show();
  // Fl::check lets the window map and its hints reach the display before they are read back.
  Fl::check();
  EXPECT_STREQ(window.label(), "文件夹加密");
  const app_testing::TWindowHints hints = app_testing::ReadWindowHints(window);
  // A minimum equal to the maximum in both directions is what fixes the size.
  EXPECT_EQ(hints.MinWidth, window.w());
  EXPECT_EQ(hints.MaxWidth, window.w()) << "the border is not resizable";
  EXPECT_EQ(hints.MinHeight, window.h());
  EXPECT_EQ(hints.MaxHeight, window.h());
  EXPECT_EQ(hints.MotifFunctions, 4u | 32u) << "move and close only";
  EXPECT_EQ(hints.IconSizes, (std::vector<int>{32, 16}));
  EXPECT_EQ(window.CipherChoice->value(), 0) << "AES-256 first and chosen";
  EXPECT_EQ(window.CipherChoice->size(), 3) << "two ciphers (and FLTK's end mark)";
  EXPECT_EQ(window.DeleteCheck->value(), 0) << "the folder stays unless asked";
  EXPECT_STREQ(window.EncryptButton->label(), "加密");
  window.hide();
}

TEST(EncryptForm, FocusStartsInThePasswordWhenTheFolderIsKnown) {
  ASSERT_TRUE(app_testing::OpenTestDisplay()) << "Xvfb did not start";
  // Runs once with a folder and once with none. The focus starts in the password only when the
  // folder text is non-empty.
  for (const char* folder : {"/tmp", ""}) {
    SCOPED_TRACE(folder);
    TfrmEncrypt window(folder, "folder-decrypt");
    window.show();
    Fl::check();
    EXPECT_STREQ(window.FolderEdit->value(), folder);
    EXPECT_EQ(Fl::focus(), *folder ? static_cast<Fl_Widget*>(window.PasswordEdit)
                                   : static_cast<Fl_Widget*>(window.FolderEdit));
    window.hide();
  }
}

TEST(EncryptForm, PasswordsShowStarsAndTabGoesToTheConfirmation) {
  ASSERT_TRUE(app_testing::OpenTestDisplay()) << "Xvfb did not start";
  TfrmEncrypt window("/tmp", "folder-decrypt");
  window.show();
  Fl::check();
  // Sends one key event per UTF-8 character, with the first byte as keysym and the whole sequence
  // as text, so the star field takes multibyte input whole. 口令 1 is four characters (口, 令, space
  // and 1), which is why four stars are expected below.
  for (const std::string& c : Utf8Characters("口令 1")) Key(window, c[0] & 0xFF, c.c_str());
  Key(window, FL_Tab);
  EXPECT_EQ(Fl::focus(), window.ConfirmationEdit);
  for (const std::string& c : Utf8Characters("口令")) Key(window, c[0] & 0xFF, c.c_str());
  // value() is what is drawn, one star per character whatever its byte length; Text() holds the
  // real password.
  EXPECT_STREQ(window.PasswordEdit->value(), "****");
  EXPECT_EQ(window.PasswordEdit->Text(), "口令 1");
  EXPECT_STREQ(window.ConfirmationEdit->value(), "**");
  EXPECT_EQ(window.ConfirmationEdit->Text(), "口令");
  window.hide();
}

// The strength line follows every key: 123 is weak, and says how soon it falls at what rate.
TEST(EncryptForm, TheStrengthLineRatesThePasswordAsItIsTyped) {
  ASSERT_TRUE(app_testing::OpenTestDisplay()) << "Xvfb did not start";
  TfrmEncrypt window("/tmp", "folder-decrypt");
  window.show();
  Fl::check();
  // Before any key there is no rating, and a null label counts as empty.
  EXPECT_STREQ(window.StrengthLabel->label() ? window.StrengthLabel->label() : "", "");
  // For ASCII the keysym is the character itself, so the text's first byte serves as both.
  for (const char* c : {"1", "2", "3"}) Key(window, c[0], c);
  const std::string weak = window.StrengthLabel->label();
  EXPECT_TRUE(weak.starts_with("强度：弱")) << weak;
  EXPECT_NE(weak.find("每秒千万次"), std::string::npos) << weak;
  for (const std::string& c : Utf8Characters("#vLp2-tR9xQ")) Key(window, c[0] & 0xFF, c.c_str());
  EXPECT_TRUE(std::string(window.StrengthLabel->label()).starts_with("强度：强"))
      << window.StrengthLabel->label();
  // BackSpace removes one character, the final Q, from the 3 + 11 characters typed.
  Key(window, FL_BackSpace);
  EXPECT_EQ(window.PasswordEdit->Text(), "123#vLp2-tR9x");
  window.hide();
}

// 生成口令 fills both fields with one new password and shows it once, with 复制.
TEST(EncryptForm, GeneratePutsOneNewPasswordInBothFieldsAndShowsItOnce) {
  ASSERT_TRUE(app_testing::OpenTestDisplay()) << "Xvfb did not start";
  TfrmEncrypt window("/tmp", "folder-decrypt");
  window.show();
  Fl::check();
  EXPECT_STREQ(window.GenerateButton->label(), "生成口令");
  std::string previous;
  // Two presses, so the second password can be compared with the first. previous starts empty,
  // which no 17-character password equals.
  for (int press = 0; press < 2; ++press) {
    window.GenerateButton->do_callback();
    Fl::check();
    const std::string password = window.PasswordEdit->Text();
    EXPECT_EQ(password.size(), 17u) << password;
    EXPECT_EQ(window.ConfirmationEdit->Text(), password);
    // Seventeen stars: in the fields the generated password is only ever drawn masked.
    EXPECT_STREQ(window.PasswordEdit->value(), std::string(17, '*').c_str());
    EXPECT_NE(password, previous) << "a new one each time";
    previous = password;
    ASSERT_NE(window.GeneratedWindow, nullptr);
    EXPECT_TRUE(window.GeneratedWindow->shown());
    EXPECT_STREQ(window.GeneratedWindow->label(), "生成的口令");
    EXPECT_EQ(window.GeneratedText->value(), password) << "shown in the clear, to copy";
    EXPECT_TRUE(std::string(window.StrengthLabel->label()).starts_with("强度：强"));
    bool hasCopy = false;
    // The copy button is found by its label among the pop-up's direct children and pressed, so the
    // copy path runs as well.
    for (int i = 0; i < window.GeneratedWindow->children(); ++i) {
      const char* label = window.GeneratedWindow->child(i)->label();
      if (label != nullptr && std::string(label) == "复制") {
        window.GeneratedWindow->child(i)->do_callback();
        hasCopy = true;
      }
    }
    EXPECT_TRUE(hasCopy);
    // Closing the pop-up empties its text, so the password is seen there only once.
    window.CloseGeneratedClick();
    EXPECT_FALSE(window.GeneratedWindow->shown());
    EXPECT_STREQ(window.GeneratedText->value(), "") << "shown once only";
    EXPECT_EQ(window.PasswordEdit->Text(), password) << "the fields keep it";
  }
  window.hide();
}

}  // namespace
