// The packer's window in this process, on the tests' own Xvfb: a fixed window with only a
// close box and the folder-lock icons, its controls' defaults, where the focus starts and
// goes on Tab, and the password fields' stars.

#include "app/fltk/frm_encrypt.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <gtest/gtest.h>

#include <cstring>

#include "app/fltk/star_input.h"
#include "tests/app/x_properties.h"
#include "tests/app/xvfb_display.h"

namespace {

// A key pressed while the window has the focus, as the event loop would deliver it.
int Key(TfrmEncrypt& window, int key, const char* text = "") {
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
  Fl::check();
  EXPECT_STREQ(window.label(), "文件夹加密");
  const app_testing::TWindowHints hints = app_testing::ReadWindowHints(window);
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
  for (const std::string& c : Utf8Characters("口令 1")) Key(window, c[0] & 0xFF, c.c_str());
  Key(window, FL_Tab);
  EXPECT_EQ(Fl::focus(), window.ConfirmationEdit);
  for (const std::string& c : Utf8Characters("口令")) Key(window, c[0] & 0xFF, c.c_str());
  EXPECT_STREQ(window.PasswordEdit->value(), "****");
  EXPECT_EQ(window.PasswordEdit->Text(), "口令 1");
  EXPECT_STREQ(window.ConfirmationEdit->value(), "**");
  EXPECT_EQ(window.ConfirmationEdit->Text(), "口令");
  window.hide();
}

}  // namespace
