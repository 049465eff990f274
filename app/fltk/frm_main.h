#pragma once
// frmMain: the program's one window. It asks for the folder password, and its decrypt button
// runs the decrypt command on the folder that this copy of the program carries.

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include <memory>

#include "app/decrypt_command.h"
#include "app/fltk/folder_lock_icon.h"

class Fl_Box;
class Fl_Button;
class Fl_Progress;
class TStarInput;

class TfrmMain : public Fl_Double_Window, private TDecryptView {
 public:
  TfrmMain();
  ~TfrmMain() override;

  // Centred on the screen, with the hints that leave only the close box.
  void show() override;

  // The controls, in creation order; the window owns them.
  Fl_Box* Label3 = nullptr;
  Fl_Box* Image1 = nullptr;
  Fl_Progress* ProgressBar1 = nullptr;
  TStarInput* Edit1 = nullptr;
  Fl_Button* Button1 = nullptr;
  Fl_Button* Button2 = nullptr;
  Fl_Box* Panel1 = nullptr;

  TDecryptCommand Command{*this};
  TUnZip& UnZip1 = Command.UnZip1;

  // The decrypt command.
  void Button1Click();
  // Closes the window, which ends the program.
  void Button2Click();
  void UnZip1TotalPercentDone(TUnZip& sender, int32_t percent);

 private:
  void CreateControls();
  static void CloseRequested(Fl_Widget* window, void*);

  void ShowPleaseWait() override;
  void ShowProgressBar() override;
  void SetProgress(int32_t percent) override;
  void HideProgress() override;
  void ReturnFocusToPassword() override;
  void HideWindow() override;

  std::unique_ptr<Fl_RGB_Image> pictureImage_ = FolderLockImage(32);
  std::unique_ptr<Fl_RGB_Image> smallIconImage_ = FolderLockImage(16);
};

// The window's face: the Song face when fontconfig finds one, else any face it has for
// Chinese (else FLTK's own), 12 pixels. Call once before the first window or box is drawn;
// returns the family in use.
const char* UseChineseFace();
