/*
 * Answers the program's questions to the user with FLTK. MessageBox turns MB_* flags into an icon
 * kind and into fl_choice's three button slots. The icon is drawn by a label type that the
 * constructor registers, so a TFltkUserInterface must exist before any box; the kind shown sits in
 * g_shownIcon, set by MessageBox and read by the draw function. SetCursor applies to every open
 * window, and the choosers take filters rewritten by FltkFileFilter.
 */
#include "app/fltk/fltk_user_interface.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "platform/file_paths.h"

namespace {

constexpr Fl_Labeltype kBoxIconLabel = FL_FREE_LABELTYPE;
TBoxIcon g_shownIcon = TBoxIcon::NoIcon;

// Draws the icon of the box being shown in place of the letter FLTK puts there.
void DrawBoxIcon(const Fl_Label*, int x, int y, int w, int h, Fl_Align) {
  // The icon is a centred square 4 px smaller than the shorter side: for w 50 and h 40, side is
  // 36, left is x + 7 and top is y + 2.
  const int side = std::min(w, h) - 4;
  const int left = x + (w - side) / 2;
  const int top = y + (h - side) / 2;
  auto glyph = [&](const char* text, Fl_Color colour) {
    fl_color(colour);
    fl_font(FL_TIMES_BOLD, side * 2 / 3);
    fl_draw(text, left, top, side, side, FL_ALIGN_CENTER);
  };
  switch (g_shownIcon) {
    case TBoxIcon::Error:  // a red disc with a white cross: the stop sign
      fl_color(FL_RED);
      fl_pie(left, top, side, side, 0, 360);
      fl_color(FL_WHITE);
      fl_line_style(FL_SOLID, 3);
      fl_line(left + side / 3, top + side / 3, left + side * 2 / 3, top + side * 2 / 3);
      fl_line(left + side * 2 / 3, top + side / 3, left + side / 3, top + side * 2 / 3);
      fl_line_style(0);
      break;
    case TBoxIcon::Warning:  // a yellow triangle with "!"
      fl_color(FL_YELLOW);
      fl_polygon(left + side / 2, top, left + side, top + side, left, top + side);
      fl_color(FL_BLACK);
      fl_loop(left + side / 2, top, left + side, top + side, left, top + side);
      glyph("!", FL_BLACK);
      break;
    case TBoxIcon::Information:
    case TBoxIcon::Question:  // a blue disc with "i" or "?"
      fl_color(FL_BLUE);
      fl_pie(left, top, side, side, 0, 360);
      glyph(g_shownIcon == TBoxIcon::Information ? "i" : "?", FL_WHITE);
      break;
    case TBoxIcon::NoIcon:
      break;
  }
}

void MeasureBoxIcon(const Fl_Label*, int& w, int& h) { w = h = 0; }

}  // namespace

TBoxIcon BoxIconOf(uint32_t flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      return TBoxIcon::Error;
    case MB_ICONQUESTION:
      return TBoxIcon::Question;
    case MB_ICONWARNING:
      return TBoxIcon::Warning;
    case MB_ICONINFORMATION:
      return TBoxIcon::Information;
    default:
      return TBoxIcon::NoIcon;
  }
}

TBoxIcon ShownBoxIcon() { return g_shownIcon; }

TBoxButtons BoxButtons(uint32_t flags) {
  switch (flags & MB_BUTTONMASK) {
    case MB_OKCANCEL:
      return {{"取消", "确定", nullptr}, {IDCANCEL, IDOK, 0}};
    case MB_ABORTRETRYIGNORE:
      return {{"中止", "重试", "忽略"}, {IDABORT, IDRETRY, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{"取消", "是", "否"}, {IDCANCEL, IDYES, IDNO}};
    case MB_YESNO:
      return {{"否", "是", nullptr}, {IDNO, IDYES, 0}};
    case MB_RETRYCANCEL:
      return {{"取消", "重试", nullptr}, {IDCANCEL, IDRETRY, 0}};
    // Label[0] is null, so there is no cancel button, yet Escape or the close box still answer
    // IDOK through Id[0].
    default:
      return {{nullptr, "确定", nullptr}, {IDOK, IDOK, 0}};
  }
}

TFltkUserInterface::TFltkUserInterface() {
  Fl::set_labeltype(kBoxIconLabel, DrawBoxIcon, MeasureBoxIcon);
  // Boxes belong to the application: centred on the screen, not under the mouse.
  fl_message_hotspot(0);
}

int TFltkUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                   uint32_t flags) {
  // The icon widget is shared by every fl_choice box, so its label type, box and visibility are
  // set on each call. The show after the box puts it back for the next one.
  Fl_Widget* icon = fl_message_icon();
  g_shownIcon = BoxIconOf(flags);
  icon->labeltype(kBoxIconLabel);
  icon->box(FL_NO_BOX);
  if (g_shownIcon == TBoxIcon::NoIcon) icon->hide();
  fl_message_title(caption.c_str());
  const TBoxButtons buttons = BoxButtons(flags);
  // The text goes in through "%s" so that a % in it is not read as a format.
  const int pressed =
      fl_choice("%s", buttons.Label[0], buttons.Label[1], buttons.Label[2], text.c_str());
  icon->show();
  // fl_choice gives 0 to 2; anything else falls back to Id[0].
  return buttons.Id[pressed >= 0 && pressed < 3 ? pressed : 0];
}

void TFltkUserInterface::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  // Only the hourglass has its own shape; every other cursor shows as the default.
  const Fl_Cursor shape = cursor == TCursor::crHourGlass ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT;
  // The cursor of the whole application: every window of it shows the same.
  for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) w->cursor(shape);
  Fl::flush();
}

void TFltkUserInterface::ProcessMessages() { Fl::check(); }

std::string FltkFileFilter(const std::string& filter) {
  std::string out;
  size_t start = 0;
  std::vector<std::string> parts;
  // Splits on '|' into alternating descriptions and patterns. start may reach the size, so a
  // trailing empty part after a final '|' is kept. An empty filter gives no parts and an empty
  // result.
  while (start <= filter.size() && !filter.empty()) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Only whole pairs are used, so a description with no pattern after it is dropped.
  // "Text|*.txt;*.log" becomes Text, a tab, then {*.txt,*.log}.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    if (patterns.find(';') != std::string::npos) {
      for (char& c : patterns)
        if (c == ';') c = ',';
      patterns = "{" + patterns + "}";
    }
    if (!out.empty()) out += "\n";
    out += parts[i] + "\t" + patterns;
  }
  return out;
}

bool TFltkUserInterface::ChooseOpenFile(const TOpenFileRequest& request, std::string& fileName) {
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
  chooser.title(request.Title.c_str());
  const std::string filter = FltkFileFilter(request.Filter);
  chooser.filter(filter.c_str());
  const std::string initial = ToOsPath(request.InitialDir);
  chooser.directory(initial.c_str());
  // show() gives 0 only for a choice; cancel or error returns false and leaves fileName as it was.
  if (chooser.show() != 0 || chooser.filename() == nullptr) return false;
  fileName = FromOsPath(chooser.filename());
  return true;
}

bool TFltkUserInterface::ChooseDirectory(const std::string& initialDir, std::string& directory) {
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  const std::string initial = ToOsPath(initialDir);
  chooser.directory(initial.c_str());
  if (chooser.show() != 0 || chooser.filename() == nullptr) return false;
  directory = FromOsPath(chooser.filename());
  return true;
}
