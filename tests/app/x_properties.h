#pragma once
// What a window tells the window manager, read back from the X server.

#include <string>
#include <vector>

class Fl_Window;

namespace app_testing {

struct TWindowHints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;  // WM_NORMAL_HINTS
  unsigned long MotifFunctions = 0, MotifDecorations = 0;        // _MOTIF_WM_HINTS
  std::string WindowType;                                        // _NET_WM_WINDOW_TYPE
  std::vector<std::string> AllowedActions;                       // _NET_WM_ALLOWED_ACTIONS
  std::vector<int> IconSizes;                                    // widths in _NET_WM_ICON
};

// The hints of a shown window.
TWindowHints ReadWindowHints(const Fl_Window& window);

}  // namespace app_testing
