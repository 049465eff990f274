/*
 * Answers the program's user-interface calls with Qt widgets, passing every text across as UTF-8.
 * A message box turns the Win32-style flag word into a Qt icon and a list of standard buttons,
 * each paired with the ID the caller expects back. The hourglass is an application-wide override
 * cursor. The two choosers go through QFileDialog, converting paths to the system form on the way
 * in and back on the way out.
 */
#include "app/qt_user_interface.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/file_paths.h"

namespace {

// The explicit length converts the whole string, even one that holds a zero byte.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Only the icon bits of flags count; an icon value not listed here gives a box with no icon.
QMessageBox::Icon IconOf(uint32_t flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

struct TButtonId {
  QMessageBox::StandardButton Button;
  int Id;
};

// Pairs each Qt button with the ID returned when it is pressed, and the first pair becomes the
// default button. An unknown button kind falls back to a single OK.
std::vector<TButtonId> ButtonsOf(uint32_t flags) {
  using B = QMessageBox;
  switch (flags & MB_BUTTONMASK) {
    case MB_OKCANCEL:
      return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{B::Yes, IDYES}, {B::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    default:
      return {{B::Ok, IDOK}};
  }
}

}  // namespace

int TQtUserInterface::MessageBox(const std::string& text, const std::string& caption,
                                 uint32_t flags) {
  // No parent: the box belongs to the application, so it shows even while the
  // main window is hidden.
  QMessageBox box(IconOf(flags), Q(caption), Q(text));
  const auto buttons = ButtonsOf(flags);
  for (const auto& b : buttons) box.addButton(b.Button);
  // buttons is never empty, because every case of ButtonsOf returns at least one pair, so front()
  // is defined.
  box.setDefaultButton(buttons.front().Button);
  // exec answers with the StandardButton that was pressed. A value not in the list falls through
  // to the base class's answer below.
  const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const auto& b : buttons) {
    if (b.Button == pressed) return b.Id;
  }
  // Closed by the title bar or Escape: the answer that changes nothing.
  return TUserInterface::MessageBox(text, caption, flags);
}

void TQtUserInterface::SetCursor(TCursor cursor) {
  // Qt keeps override cursors on a stack. An unchanged request returns early, and the loop below
  // pops every entry, so after the call at most one override, the wait cursor, is in place.
  if (cursor == cursor_) return;
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  if (cursor == TCursor::crHourGlass) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  cursor_ = cursor;
}

// Handles the events already pending once and returns; it does not wait for more.
void TQtUserInterface::ProcessMessages() { QCoreApplication::processEvents(); }

// The filter alternates descriptions and patterns split by '|'. For example "A|*.a;*.b" becomes "A
// (*.a *.b)", and pairs are joined with ";;".
std::string QtFileFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  // Stepping by two with i + 1 < size drops a trailing description that has no patterns: "A|*.a|B"
  // gives only "A (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << parts[i] + " (" + patterns + ")";
  }
  return S(out.join(";;"));
}

bool TQtUserInterface::ChooseOpenFile(const TOpenFileRequest& request, std::string& fileName) {
  const QString chosen = QFileDialog::getOpenFileName(
      nullptr, Q(request.Title), Q(ToOsPath(request.InitialDir)), Q(QtFileFilter(request.Filter)));
  // An empty result from the dialog means the user cancelled, so fileName is left as it was.
  if (chosen.isEmpty()) return false;
  fileName = FromOsPath(S(chosen));
  return true;
}

bool TQtUserInterface::ChooseDirectory(const std::string& initialDir, std::string& directory) {
  // QString() gives no caption, so the dialog shows its own default title.
  const QString chosen =
      QFileDialog::getExistingDirectory(nullptr, QString(), Q(ToOsPath(initialDir)));
  if (chosen.isEmpty()) return false;
  directory = FromOsPath(S(chosen));
  return true;
}
