/*
 * Checks that DISPLAY is set, opens that X display and hands the live connection to FLTK; false
 * when either step fails.
 */
#include "app/fltk/x_display.h"

#include <FL/x.H>

#include <cstdlib>

bool OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  fl_open_display(display);
  return true;
}
