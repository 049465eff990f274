/*
 * Builds the packer's window and acts as the TEncryptView that its TEncryptCommand reports to.
 * EncryptClick runs the command inside a button callback, and the command serves events through
 * WaitForEvents, so a close can arrive while packing. CloseClick then only sets
 * close_when_stopped_ and cancels, and EncryptClick hides the window once Run has returned. While
 * packing, every entry but 关闭 is greyed. The generated-password window is made on first use, owned
 * by this window and deleted with it.
 */
#include "app/fltk/frm_encrypt.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <exception>
#include <utility>

#include "app/encrypt_messages.h"
#include "app/fltk/frm_main.h"
#include "app/fltk/star_input.h"
#include "app/fltk/window_hints.h"
#include "pack/password_generator.h"
#include "pack/password_strength.h"
#include "platform/file_paths.h"
#include "platform/user_interface.h"

namespace {

constexpr int kClientWidth = 380;
constexpr int kClientHeight = 262;
constexpr int kFieldX = 96;
constexpr int kFieldWidth = 272;
// The cipher choice's entries, in this order.
constexpr TPackCipher kCiphers[] = {TPackCipher::Sealed, TPackCipher::ZipCrypto};

// Turns a member function into FLTK's plain callback, with the window as the user data.
template <void (TfrmEncrypt::*Click)()>
void Forward(Fl_Widget*, void* window) {
  (static_cast<TfrmEncrypt*>(window)->*Click)();
}

}  // namespace

TfrmEncrypt::TfrmEncrypt(const std::string& folder, std::string program)
    : Fl_Double_Window(kClientWidth, kClientHeight, encrypt_msg::kWindowCaption),
      program_(std::move(program)) {
  // Called before the controls are made, so they pick up the face and the 12-point normal size.
  UseChineseFace();
  // picture_ and smallIcon_ are member initialisers, so both images exist before the body runs.
  const Fl_RGB_Image* icons[] = {picture_.get(), smallIcon_.get()};
  this->icons(icons, 2);
  iconlabel(encrypt_msg::kWindowCaption);
  size_range(kClientWidth, kClientHeight, kClientWidth, kClientHeight);  // not resizable
  // The close box goes through CloseClick too, so closing mid-packing cancels instead of
  // vanishing.
  callback(Forward<&TfrmEncrypt::CloseClick>, this);
  CreateControls();
  end();
  FolderEdit->value(folder.c_str());
}

// GeneratedWindow is made with no current group, so no parent deletes it.
TfrmEncrypt::~TfrmEncrypt() { delete GeneratedWindow; }

void TfrmEncrypt::CreateControls() {
  auto* picture = new Fl_Box(12, 12, 36, 36);
  picture->image(picture_.get());

  // The field is 198 px wide and ends at 294; the button starts at 300, leaving a 6 px gap.
  FolderEdit = new Fl_Input(kFieldX, 14, kFieldWidth - 74, 22, encrypt_msg::kFolder);
  BrowseButton = new Fl_Button(kFieldX + kFieldWidth - 68, 14, 68, 22, encrypt_msg::kBrowse);
  BrowseButton->callback(Forward<&TfrmEncrypt::BrowseClick>, this);
  PasswordEdit = new TStarInput(kFieldX, 46, kFieldWidth - 74, 22);
  PasswordEdit->label(encrypt_msg::kPassword);
  PasswordEdit->OnEdit = [this] { UpdateStrength(); };
  // Tab goes from 口令 to 确认口令 as before; 生成口令 comes after them.
  ConfirmationEdit = new TStarInput(kFieldX, 90, kFieldWidth, 22);
  ConfirmationEdit->label(encrypt_msg::kConfirmation);
  GenerateButton = new Fl_Button(kFieldX + kFieldWidth - 68, 46, 68, 22, encrypt_msg::kGenerate);
  GenerateButton->callback(Forward<&TfrmEncrypt::GenerateClick>, this);
  StrengthLabel = new Fl_Box(kFieldX, 70, kFieldWidth, 16);
  StrengthLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  CipherChoice = new Fl_Choice(kFieldX, 120, kFieldWidth, 22, encrypt_msg::kCipher);
  CipherChoice->add(encrypt_msg::kAes256);
  CipherChoice->add(encrypt_msg::kTraditional);
  // Entry 0 matches kCiphers[0].
  CipherChoice->value(0);
  DeleteCheck = new Fl_Check_Button(kFieldX, 148, kFieldWidth, 22, encrypt_msg::kDeleteFolder);
  ProgressBar = new Fl_Progress(12, 180, kClientWidth - 24, 14);
  ProgressBar->minimum(0);
  ProgressBar->maximum(100);
  ProgressBar->value(0);
  ProgressBar->selection_color(fl_rgb_color(0, 0, 128));
  ProgressLabel = new Fl_Box(12, 198, kClientWidth - 24, 16);
  ProgressLabel->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  // 加密 is the default button: Enter in any field presses it.
  EncryptButton = new Fl_Return_Button(kClientWidth - 172, 226, 76, 26, encrypt_msg::kEncrypt);
  EncryptButton->callback(Forward<&TfrmEncrypt::EncryptClick>, this);
  CloseButton = new Fl_Button(kClientWidth - 88, 226, 76, 26, encrypt_msg::kClose);
  CloseButton->callback(Forward<&TfrmEncrypt::CloseClick>, this);

  // This sets label sizes for every child; text sizes are separate and are set below.
  for (int i = 0; i < children(); ++i) child(i)->labelsize(12);
  FolderEdit->textsize(12);
  PasswordEdit->textsize(12);
  ConfirmationEdit->textsize(12);
  CipherChoice->textsize(12);
}

void TfrmEncrypt::show() {
  // Centred only on the first show, so a later show keeps wherever the user moved it.
  if (!shown()) CentreOnScreen(*this);
  Fl_Double_Window::show();
  AllowMoveAndCloseOnly(*this);
  if (FolderEdit->size() > 0)
    PasswordEdit->take_focus();
  else
    FolderEdit->take_focus();
}

TEncryptRequest TfrmEncrypt::Request() const {
  TEncryptRequest request;
  request.Folder = FolderEdit->value();
  request.Password = PasswordEdit->Text();
  request.Confirmation = ConfirmationEdit->Text();
  // Any value but 1, including -1 for no choice, gives kCiphers[0].
  request.Cipher = kCiphers[CipherChoice->value() == 1 ? 1 : 0];
  request.DeleteFolder = DeleteCheck->value() != 0;
  request.Program = program_;
  return request;
}

void TfrmEncrypt::EncryptClick() {
  // Run blocks, but events served meanwhile may call CloseClick.
  const TEncryptOutcome outcome = Command.Run(Request());
  // Checked before the outcome: a close asked for during Run wins whatever happened.
  if (close_when_stopped_) {
    hide();
  } else if (outcome == TEncryptOutcome::Packed || outcome == TEncryptOutcome::PackedAndDeleted) {
    // Done with: the passwords do not stay in the window for the next folder.
    PasswordEdit->SetText("");
    ConfirmationEdit->SetText("");
    UpdateStrength();
  }
}

void TfrmEncrypt::UpdateStrength() {
  const std::string password = PasswordEdit->Text();
  if (password.empty()) {
    StrengthLabel->copy_label("");
    return;
  }
  const TPasswordStrength strength = EstimatePasswordStrength(password);
  StrengthLabel->copy_label(encrypt_msg::Strength(strength).c_str());
  const Fl_Color colours[] = {fl_rgb_color(192, 0, 0), fl_rgb_color(160, 96, 0),
                              fl_rgb_color(0, 128, 0)};
  // Rating picks one of the three colours, red, amber and green in that order.
  StrengthLabel->labelcolor(colours[static_cast<int>(strength.Rating)]);
  // Fl_Box draws no background by default, so the whole window is redrawn to clear the old text.
  redraw();
}

void TfrmEncrypt::GenerateClick() {
  std::string password;
  try {
    password = GeneratePassword();
  } catch (const std::exception& e) {
    // On failure the fields keep what they held.
    ShowMessageBox(e.what(), encrypt_msg::kError, MB_OK | MB_ICONERROR);
    return;
  }
  PasswordEdit->SetText(password);
  ConfirmationEdit->SetText(password);
  UpdateStrength();
  if (GeneratedWindow == nullptr) CreateGeneratedWindow();
  GeneratedText->value(password.c_str());
  GeneratedWindow->show();
  GeneratedText->take_focus();
  // Placing the position at the end with mark 0 selects the whole password, ready to copy.
  GeneratedText->position(GeneratedText->size(), 0);
}

void TfrmEncrypt::CreateGeneratedWindow() {
  constexpr int kWidth = 340, kHeight = 128;
  // The current group is cleared so that the new window does not become a child of this one, and
  // it is restored once the window is built.
  Fl_Group* const current = Fl_Group::current();
  Fl_Group::current(nullptr);
  GeneratedWindow = new Fl_Window(kWidth, kHeight, encrypt_msg::kGeneratedCaption);
  auto* note = new Fl_Box(12, 8, kWidth - 24, 40, encrypt_msg::kGeneratedNote);
  note->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  note->labelsize(12);
  GeneratedText = new Fl_Output(12, 54, kWidth - 24, 26);
  GeneratedText->textfont(FL_COURIER);
  GeneratedText->textsize(16);
  auto* copy = new Fl_Button(kWidth - 172, 92, 76, 26, encrypt_msg::kCopy);
  copy->callback(Forward<&TfrmEncrypt::CopyGeneratedClick>, this);
  copy->labelsize(12);
  auto* ok = new Fl_Return_Button(kWidth - 88, 92, 76, 26, encrypt_msg::kOk);
  ok->callback(Forward<&TfrmEncrypt::CloseGeneratedClick>, this);
  ok->labelsize(12);
  // Closing from the title bar clears the password the same way as the ok button.
  GeneratedWindow->callback(Forward<&TfrmEncrypt::CloseGeneratedClick>, this);
  GeneratedWindow->end();
  // While this window is shown, the other windows take no input.
  GeneratedWindow->set_modal();
  Fl_Group::current(current);
}

void TfrmEncrypt::CopyGeneratedClick() {
  const char* text = GeneratedText->value();
  Fl::copy(text, static_cast<int>(std::strlen(text)), 1);  // the clipboard
  Fl::copy(text, static_cast<int>(std::strlen(text)), 0);  // and the selection
}

// Shown once: closing the window forgets the password it showed.
void TfrmEncrypt::CloseGeneratedClick() {
  GeneratedText->value("");
  GeneratedWindow->hide();
  ConfirmationEdit->take_focus();
}

void TfrmEncrypt::BrowseClick() {
  std::string chosen;
  // The field holds the operating system's form of the path; the chooser takes and gives the
  // program's form.
  const std::string start = FolderEdit->size() > 0 ? FromOsPath(FolderEdit->value()) : "";
  if (!UserInterface().ChooseDirectory(start, chosen)) return;
  FolderEdit->value(ToOsPath(chosen).c_str());
  PasswordEdit->take_focus();
}

void TfrmEncrypt::CloseClick() {
  if (Command.Running()) {
    // The packing is below this event on the stack: it stops, removes what it wrote, and the
    // window closes when the command has returned.
    close_when_stopped_ = true;
    Command.Cancel();
    return;
  }
  hide();
}

void TfrmEncrypt::SetEntriesActive(bool active) {
  Fl_Widget* const entries[] = {FolderEdit,       BrowseButton, PasswordEdit, GenerateButton,
                                ConfirmationEdit, CipherChoice, DeleteCheck,  EncryptButton};
  // CloseButton is not listed, so a running packing can still be cancelled.
  for (Fl_Widget* entry : entries) active ? entry->activate() : entry->deactivate();
  // Flushed so that the greyed state shows without waiting for the event loop.
  Fl::flush();
}

void TfrmEncrypt::PackingStarted() {
  ProgressBar->value(0);
  ProgressLabel->copy_label("");
  SetEntriesActive(false);
}

void TfrmEncrypt::SetProgress(int percent, const std::string& text) {
  // Set only on a change, so repeated calls with the same share cause no redraw.
  if (static_cast<float>(percent) != ProgressBar->value())
    ProgressBar->value(static_cast<float>(percent));
  // Before the first copy_label the label may be null, which must not be compared with a string.
  if (ProgressLabel->label() == nullptr || text != ProgressLabel->label()) {
    ProgressLabel->copy_label(text.c_str());
    // Redrawn through the window, because the box paints no background.
    redraw();
  }
}

// Serves events for at most the given seconds; this is where CloseClick can run during packing.
void TfrmEncrypt::WaitForEvents(double seconds) { Fl::wait(seconds); }

void TfrmEncrypt::PackingEnded() {
  ProgressLabel->copy_label("");
  SetEntriesActive(true);
}

void TfrmEncrypt::ReturnFocusToPassword() {
  // Focus is given only in a shown window; the select-all lets retyping replace the password.
  if (shown()) PasswordEdit->take_focus();
  PasswordEdit->SelectAll();
}
