/*
 * Writes X properties on a shown FLTK window so window managers offer moving and closing only, and
 * centres a window in the screen's work area. The restriction goes through three properties, the
 * Motif hints and the EWMH window type and allowed actions, each replaced outright; the connection
 * is then flushed so they reach the server at once.
 */
#include "app/fltk/window_hints.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

namespace {

// _MOTIF_WM_HINTS as window managers read it: five longs.
struct TMotifHints {
  // Field order is the order the five longs are read in; Flags says which of the following fields
  // count.
  unsigned long Flags;
  unsigned long Functions;
  unsigned long Decorations;
  long InputMode;
  unsigned long State;
};
constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned long kFuncMove = 4, kFuncClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16;

Atom Intern(const char* name) { return XInternAtom(fl_display, name, False); }

void SetAtoms(Window xid, const char* property, Atom type, const void* data, int count) {
  // With format 32 Xlib reads count C longs from data, so TMotifHints and arrays of Atom, both
  // long-sized, can be passed as they are.
  XChangeProperty(fl_display, xid, Intern(property), type, 32, PropModeReplace,
                  static_cast<const unsigned char*>(data), count);
}

}  // namespace

void AllowMoveAndCloseOnly(Fl_Window& window) {
  const Window xid = fl_xid(&window);
  // An unshown window has no X id yet; the call then does nothing.
  if (xid == 0) return;
  // InputMode and State stay zero because Flags does not name them.
  const TMotifHints motif = {kHintsFunctions | kHintsDecorations, kFuncMove | kFuncClose,
                             kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  SetAtoms(xid, "_MOTIF_WM_HINTS", Intern("_MOTIF_WM_HINTS"), &motif, 5);
  const Atom normal = Intern("_NET_WM_WINDOW_TYPE_NORMAL");
  SetAtoms(xid, "_NET_WM_WINDOW_TYPE", XA_ATOM, &normal, 1);
  const Atom allowed[] = {Intern("_NET_WM_ACTION_MOVE"), Intern("_NET_WM_ACTION_CLOSE")};
  SetAtoms(xid, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM, allowed, 2);
  // Sends the queued property changes to the server now rather than at FLTK's next event wait.
  XFlush(fl_display);
}

void CentreOnScreen(Fl_Window& window) {
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_work_area(x, y, w, h);
  // A work area at 0,0 of 1920 x 1040 and a 220 x 114 window give the position 850, 463.
  window.position(x + (w - window.w()) / 2, y + (h - window.h()) / 2);
}
