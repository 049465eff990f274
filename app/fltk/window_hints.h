#pragma once
// What FLTK does not tell the window manager by itself: the window may be moved and closed,
// nothing else (no minimize, no maximize, no resize), through the Motif and EWMH hints.

class Fl_Window;

// Call once the window is shown (it needs the window's X id).
void AllowMoveAndCloseOnly(Fl_Window& window);

// Before the first show: the window in the middle of the screen's work area.
void CentreOnScreen(Fl_Window& window);
