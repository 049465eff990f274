/*
 * Reads back from the X server what an FLTK window told the window manager: its size limits, Motif
 * functions and decorations, EWMH window type, allowed actions and icon widths. The window must be
 * shown, so fl_xid has an X window. fl_display must be open, as OpenTestDisplay does. XSync runs
 * first so the window's queued requests reach the server before anything is read.
 */
#include "tests/app/x_properties.h"

#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace app_testing {
namespace {

// The 32-bit items of a property (as longs, the way Xlib hands them out).
std::vector<unsigned long> Property(Window xid, const char* name, Atom type) {
  // Up to 1 << 20 items are requested without deleting the property. Anything not in format 32, or
  // a missing property, gives an empty vector.
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  const Atom atom = XInternAtom(fl_display, name, False);
  if (XGetWindowProperty(fl_display, xid, atom, 0, 1 << 20, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib hands format-32 data out as an array of long, even where long is 64 bits wide.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

std::string AtomName(unsigned long atom) {
  // Returns an empty string when the server knows no such atom.
  char* name = XGetAtomName(fl_display, static_cast<Atom>(atom));
  std::string text = name != nullptr ? name : "";
  if (name != nullptr) XFree(name);
  return text;
}

}  // namespace

TWindowHints ReadWindowHints(const Fl_Window& window) {
  TWindowHints hints;
  const Window xid = fl_xid(&window);
  XSync(fl_display, False);
  XSizeHints size = {};
  long supplied = 0;
  // A field stays 0 unless the hints carry its flag.
  if (XGetWMNormalHints(fl_display, xid, &size, &supplied) != 0) {
    if (size.flags & PMinSize) {
      hints.MinWidth = size.min_width;
      hints.MinHeight = size.min_height;
    }
    if (size.flags & PMaxSize) {
      hints.MaxWidth = size.max_width;
      hints.MaxHeight = size.max_height;
    }
  }
  const auto motif = Property(xid, "_MOTIF_WM_HINTS", AnyPropertyType);
  // Motif hints start with flags, functions and decorations, so three items are needed for both
  // values.
  if (motif.size() >= 3) {
    hints.MotifFunctions = motif[1];
    hints.MotifDecorations = motif[2];
  }
  const auto type = Property(xid, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  // Only the first, preferred type is kept.
  if (!type.empty()) hints.WindowType = AtomName(type[0]);
  for (unsigned long atom : Property(xid, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
    hints.AllowedActions.push_back(AtomName(atom));
  }
  const auto icon = Property(xid, "_NET_WM_ICON", XA_CARDINAL);
  // Each icon is width, height, then width × height pixels. With 16×16 then 32×32, i = 0 gives 16
  // and i = 258 gives 32.
  for (size_t i = 0; i + 1 < icon.size(); i += 2 + icon[i] * icon[i + 1]) {
    hints.IconSizes.push_back(static_cast<int>(icon[i]));
  }
  return hints;
}

}  // namespace app_testing
