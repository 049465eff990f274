#pragma once
// A display for the tests that need one: an Xvfb of the test program's own, on a free display
// number, started at the first request and stopped when the program ends. DISPLAY is set to
// it, so programs the test starts use it too; whatever DISPLAY held before is ignored.

#include <string>

namespace app_testing {

// ":N" of the running Xvfb; empty when none could be started.
std::string TestDisplay();
// TestDisplay(), and FLTK connected to it. False when there is no display.
bool OpenTestDisplay();

}  // namespace app_testing
