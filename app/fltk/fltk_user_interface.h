#pragma once
// The reader's and the program's questions to the user, answered with FLTK: message boxes,
// the hourglass, pending events and the two choosers.

#include <string>
#include <vector>

#include "platform/user_interface.h"

class TFltkUserInterface : public TUserInterface {
 public:
  TFltkUserInterface();
  int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
  TCursor Cursor() const override { return cursor_; }
  void SetCursor(TCursor cursor) override;
  void ProcessMessages() override;
  bool ChooseOpenFile(const TOpenFileRequest& request, std::string& fileName) override;
  bool ChooseDirectory(const std::string& initialDir, std::string& directory) override;

 private:
  TCursor cursor_ = TCursor::crDefault;
};

// A box's buttons as fl_choice takes them: Button[0] is the answer that changes nothing
// (Escape and the close box give it), Button[1] the default one (Enter); a null label is no
// button. Ids are the ID* each button answers.
struct TBoxButtons {
  const char* Label[3];
  int Id[3];
};
TBoxButtons BoxButtons(uint32_t flags);

// The kind of icon a box shows, from its MB_ICON* bits.
enum class TBoxIcon { NoIcon, Error, Question, Warning, Information };
TBoxIcon BoxIconOf(uint32_t flags);
// The icon the last box was shown with (what the icon widget draws).
TBoxIcon ShownBoxIcon();

// "Zip Files (*.ZIP)|*.zip|All Files (*.*)|*.*" in the form FLTK's choosers take:
// "Zip Files (*.ZIP)\t*.zip\nAll Files (*.*)\t*.*"; a list "*.a;*.b" becomes "{*.a,*.b}".
std::string FltkFileFilter(const std::string& filter);
