#include "app/fltk/frm_encrypt.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>

#include <utility>

#include "app/encrypt_messages.h"
#include "app/fltk/frm_main.h"
#include "app/fltk/star_input.h"
#include "app/fltk/window_hints.h"
#include "platform/file_paths.h"
#include "platform/user_interface.h"

namespace {

constexpr int kClientWidth = 380;
constexpr int kClientHeight = 226;
constexpr int kFieldX = 96;
constexpr int kFieldWidth = 272;
// The cipher choice's entries, in this order.
constexpr TPackCipher kCiphers[] = {TPackCipher::Aes256, TPackCipher::ZipCrypto};

template <void (TfrmEncrypt::*Click)()>
void Forward(Fl_Widget*, void* window) {
  (static_cast<TfrmEncrypt*>(window)->*Click)();
}

}  // namespace

TfrmEncrypt::TfrmEncrypt(const std::string& folder, std::string program)
    : Fl_Double_Window(kClientWidth, kClientHeight, encrypt_msg::kWindowCaption),
      program_(std::move(program)) {
  UseSongFace();
  const Fl_RGB_Image* icons[] = {picture_.get(), smallIcon_.get()};
  this->icons(icons, 2);
  iconlabel(encrypt_msg::kWindowCaption);
  size_range(kClientWidth, kClientHeight, kClientWidth, kClientHeight);  // not resizable
  callback(Forward<&TfrmEncrypt::CloseClick>, this);
  CreateControls();
  end();
  FolderEdit->value(folder.c_str());
}

TfrmEncrypt::~TfrmEncrypt() = default;

void TfrmEncrypt::CreateControls() {
  auto* picture = new Fl_Box(12, 12, 36, 36);
  picture->image(picture_.get());

  FolderEdit = new Fl_Input(kFieldX, 14, kFieldWidth - 74, 22, encrypt_msg::kFolder);
  BrowseButton = new Fl_Button(kFieldX + kFieldWidth - 68, 14, 68, 22, encrypt_msg::kBrowse);
  BrowseButton->callback(Forward<&TfrmEncrypt::BrowseClick>, this);
  PasswordEdit = new TStarInput(kFieldX, 46, kFieldWidth, 22);
  PasswordEdit->label(encrypt_msg::kPassword);
  ConfirmationEdit = new TStarInput(kFieldX, 76, kFieldWidth, 22);
  ConfirmationEdit->label(encrypt_msg::kConfirmation);
  CipherChoice = new Fl_Choice(kFieldX, 106, kFieldWidth, 22, encrypt_msg::kCipher);
  CipherChoice->add(encrypt_msg::kAes256);
  CipherChoice->add(encrypt_msg::kTraditional);
  CipherChoice->value(0);
  DeleteCheck = new Fl_Check_Button(kFieldX, 134, kFieldWidth, 22, encrypt_msg::kDeleteFolder);
  ProgressBar = new Fl_Progress(12, 164, kClientWidth - 24, 14);
  ProgressBar->minimum(0);
  ProgressBar->maximum(100);
  ProgressBar->value(0);
  ProgressBar->selection_color(fl_rgb_color(0, 0, 128));
  // 加密 is the default button: Enter in any field presses it.
  EncryptButton = new Fl_Return_Button(kClientWidth - 172, 190, 76, 26, encrypt_msg::kEncrypt);
  EncryptButton->callback(Forward<&TfrmEncrypt::EncryptClick>, this);
  CloseButton = new Fl_Button(kClientWidth - 88, 190, 76, 26, encrypt_msg::kClose);
  CloseButton->callback(Forward<&TfrmEncrypt::CloseClick>, this);

  for (int i = 0; i < children(); ++i) child(i)->labelsize(12);
  FolderEdit->textsize(12);
  PasswordEdit->textsize(12);
  ConfirmationEdit->textsize(12);
  CipherChoice->textsize(12);
}

void TfrmEncrypt::show() {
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
  request.Cipher = kCiphers[CipherChoice->value() == 1 ? 1 : 0];
  request.DeleteFolder = DeleteCheck->value() != 0;
  request.Program = program_;
  return request;
}

void TfrmEncrypt::EncryptClick() {
  const TEncryptOutcome outcome = Command.Run(Request());
  if (close_when_stopped_) {
    hide();
  } else if (outcome == TEncryptOutcome::Packed || outcome == TEncryptOutcome::PackedAndDeleted) {
    // Done with: the passwords do not stay in the window for the next folder.
    PasswordEdit->SetText("");
    ConfirmationEdit->SetText("");
  }
}

void TfrmEncrypt::BrowseClick() {
  std::string chosen;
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
  Fl_Widget* const entries[] = {FolderEdit,   BrowseButton, PasswordEdit, ConfirmationEdit,
                                CipherChoice, DeleteCheck,  EncryptButton};
  for (Fl_Widget* entry : entries) active ? entry->activate() : entry->deactivate();
  Fl::flush();
}

void TfrmEncrypt::PackingStarted() {
  ProgressBar->value(0);
  SetEntriesActive(false);
}

void TfrmEncrypt::SetProgress(uint64_t done, uint64_t total) {
  const float percent = total == 0 ? 0.0f : static_cast<float>(100.0 * done / total);
  if (percent != ProgressBar->value()) ProgressBar->value(percent);
}

void TfrmEncrypt::WaitForEvents(double seconds) { Fl::wait(seconds); }

void TfrmEncrypt::PackingEnded() { SetEntriesActive(true); }

void TfrmEncrypt::ReturnFocusToPassword() {
  if (shown()) PasswordEdit->take_focus();
  PasswordEdit->SelectAll();
}
