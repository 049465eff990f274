#pragma once
// What the system asks of a user interface: message boxes, the mouse cursor, handling of
// pending window messages, and the file and directory choosers. A window program installs
// its own implementation; until then a headless one answers without asking anybody.

#include <cstdint>
#include <string>

// Message box buttons (low four bits of the flags).
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x02;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_RETRYCANCEL = 0x05;
constexpr uint32_t MB_BUTTONMASK = 0x0F;
// Message box icons (bits 4 to 7 of the flags).
constexpr uint32_t MB_ICONERROR = 0x10;  // also "hand" and "stop"
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;  // also "exclamation"
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONMASK = 0xF0;

// The button that closed a message box.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The application's mouse cursor.
enum class TCursor : int16_t { crDefault = 0, crHourGlass = -11 };

// What the open-file chooser is asked: the title, the filter ("Text|*.ext|Text|*.ext"), and
// the directory it starts in.
struct TOpenFileRequest {
  std::string Title;
  std::string Filter;
  std::string InitialDir;
};

class TUserInterface {
 public:
  virtual ~TUserInterface() = default;
  // A modal box; returns the ID* of the button pressed. Headless: every question gets the
  // answer that changes nothing — OK for an OK box, Cancel where there is one, otherwise No
  // (so an unanswered overwrite prompt keeps the file), Abort for Abort/Retry/Ignore.
  virtual int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
  virtual TCursor Cursor() const { return cursor_; }
  virtual void SetCursor(TCursor cursor) { cursor_ = cursor; }
  // Lets the window system handle what is waiting; headless: nothing is waiting.
  virtual void ProcessMessages() {}
  // Both return false when the user cancels; headless: always cancelled.
  virtual bool ChooseOpenFile(const TOpenFileRequest& request, std::string& fileName);
  virtual bool ChooseDirectory(const std::string& initialDir, std::string& directory);

 private:
  TCursor cursor_ = TCursor::crDefault;
};

// The implementation in force; the headless one until another is installed.
TUserInterface& UserInterface();
// Installs an implementation that the caller keeps alive; nullptr puts the headless one back.
void SetUserInterface(TUserInterface* userInterface);

// Shorthands for the implementation in force.
int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags);
TCursor ScreenCursor();
void SetScreenCursor(TCursor cursor);
void ProcessMessages();
