#pragma once
// The window needs an X display (FLTK 1.3 speaks X only; Wayland desktops run X programs
// through XWayland and set DISPLAY for them).

// True when DISPLAY names a display that answers; FLTK then uses that connection.
bool OpenDisplay();
