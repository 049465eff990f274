#include "app/fltk/frm_main.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>

#include <string>

#include "app/application.h"
#include "app/fltk/song_font.h"
#include "app/fltk/star_input.h"
#include "app/fltk/window_hints.h"
#include "app/messages.h"

namespace {

constexpr int kClientWidth = 220;
constexpr int kClientHeight = 114;
const Fl_Color kPurple = fl_rgb_color(128, 0, 128);

void ShowAtOnce(Fl_Widget* control) {
  control->show();
  control->redraw();
  Fl::flush();
}

}  // namespace

const char* UseChineseFace() {
  // FLTK reads a leading "B", "I" or "P" of a face's name as bold or italic; a blank says
  // plain.
  static const std::string family = " " + FindChineseFace();
  // Every widget, the message boxes' included, draws in FL_HELVETICA unless told otherwise.
  if (family.size() > 1) Fl::set_font(FL_HELVETICA, family.c_str());
  FL_NORMAL_SIZE = 12;
  return Fl::get_font(FL_HELVETICA);
}

TfrmMain::TfrmMain() : Fl_Double_Window(kClientWidth, kClientHeight, msg::kWindowCaption) {
  UseChineseFace();
  const Fl_RGB_Image* icons[] = {pictureImage_.get(), smallIconImage_.get()};
  this->icons(icons, 2);
  iconlabel(Application().Title().c_str());
  size_range(kClientWidth, kClientHeight, kClientWidth, kClientHeight);  // not resizable
  callback(CloseRequested, this);
  CreateControls();
  end();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateControls() {
  Label3 = new Fl_Box(19, 14, 156, 12, msg::kPrompt);
  Label3->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);

  Image1 = new Fl_Box(22, 59, 37, 33);
  Image1->image(pictureImage_.get());
  Image1->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);

  ProgressBar1 = new Fl_Progress(13, 92, 196, 13);
  ProgressBar1->minimum(0);
  ProgressBar1->maximum(100);
  ProgressBar1->value(0);
  ProgressBar1->selection_color(fl_rgb_color(0, 0, 128));
  ProgressBar1->hide();

  Edit1 = new TStarInput(17, 34, 185, 20);
  Edit1->textsize(12);

  // Plain buttons: neither is the window's default or cancel button, so Enter and Escape
  // do nothing.
  Button1 = new Fl_Button(91, 63, 45, 21, msg::kDecrypt);
  Button1->callback([](Fl_Widget*, void* w) { static_cast<TfrmMain*>(w)->Button1Click(); }, this);
  Button2 = new Fl_Button(156, 63, 45, 21, msg::kClose);
  Button2->callback([](Fl_Widget*, void* w) { static_cast<TfrmMain*>(w)->Button2Click(); }, this);

  Panel1 = new Fl_Box(FL_FLAT_BOX, 8, 91, 217, 18, msg::kPleaseWait);  // clipped at the right
  Panel1->labelcolor(kPurple);
  Panel1->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
  Panel1->hide();

  for (int i = 0; i < children(); ++i) child(i)->labelsize(12);
}

void TfrmMain::show() {
  if (!shown()) CentreOnScreen(*this);
  Fl_Double_Window::show();
  AllowMoveAndCloseOnly(*this);
  Edit1->take_focus();  // tab order 0: the password field has the focus when the window opens
}

void TfrmMain::CloseRequested(Fl_Widget* window, void*) {
  auto* self = static_cast<TfrmMain*>(window);
  // Escape reaches a window as a request to close: this window has no cancel button.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  self->Button2Click();
}

void TfrmMain::Button1Click() {
  const TDecryptOutcome outcome = Command.Run(Application().ExeName(), Edit1->Text());
  if (EndsTheProgram(outcome)) Application().Terminate();
}

void TfrmMain::Button2Click() {
  // The decrypt command is on the stack below this event: let it stop, clean up and end
  // the program itself.
  if (Command.Running()) {
    Command.Cancel();
    return;
  }
  hide();
}

void TfrmMain::UnZip1TotalPercentDone(TUnZip&, int32_t percent) {
  ProgressBar1->value(static_cast<float>(percent));
}

void TfrmMain::ShowPleaseWait() { ShowAtOnce(Panel1); }

void TfrmMain::ShowProgressBar() {
  Panel1->hide();
  ShowAtOnce(ProgressBar1);
}

void TfrmMain::SetProgress(int32_t percent) { UnZip1TotalPercentDone(UnZip1, percent); }

void TfrmMain::HideProgress() {
  ProgressBar1->hide();
  Panel1->hide();
  redraw();
  Fl::flush();
}

void TfrmMain::ReturnFocusToPassword() {
  if (shown()) Edit1->take_focus();
  Edit1->SelectAll();
}

void TfrmMain::HideWindow() { hide(); }
