// The tests' own display. Keys must not repeat there: xdotool's release of a key can come late
// on a busy machine, and a repeated key typed a folder name wrong in the packer's window.

#include "tests/app/xvfb_display.h"

// gtest before Xlib, whose macros (None, Bool) would rename gtest's own.
// clang-format off
#include <gtest/gtest.h>
#include <FL/Fl.H>
#include <FL/x.H>
// clang-format on

namespace {

TEST(TestDisplay, KeysDoNotRepeatHoweverLateTheirReleaseComes) {
  ASSERT_TRUE(app_testing::OpenTestDisplay()) << "Xvfb did not start";
  XKeyboardState state{};
  XGetKeyboardControl(fl_display, &state);
  EXPECT_EQ(state.global_auto_repeat, AutoRepeatModeOff);
}

}  // namespace
