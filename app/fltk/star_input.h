#pragma once
// The password field: a one-line input that shows every character typed as "*" (FLTK's own
// secret input shows bullets). The field itself holds only the stars; the characters they
// stand for are kept beside them and follow every edit.

#include <FL/Fl_Input.H>

#include <functional>
#include <string>
#include <vector>

class TStarInput : public Fl_Input {
 public:
  TStarInput(int x, int y, int w, int h);

  int handle(int event) override;

  // What the user typed (UTF-8).
  std::string Text() const;
  void SetText(const std::string& text);
  // Selects everything in the field.
  void SelectAll();
  // True when the whole text is selected.
  bool AllSelected() const;

  // Called after every edit the user made (not after SetText). May be empty.
  std::function<void()> OnEdit;

 private:
  // Applies the edit the field just made between its old selection start and its new cursor.
  void FollowEdit(int oldSize, int oldSelectionStart);

  std::vector<std::string> characters_;  // one UTF-8 character per star
};

// Splits UTF-8 text into its characters (a broken sequence counts byte by byte).
std::vector<std::string> Utf8Characters(const std::string& text);
