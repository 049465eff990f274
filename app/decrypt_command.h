#pragma once
// The decrypt command: restores the folder a packed copy of the program carries, from the
// password the user gave. It knows nothing of windows or terminals: whatever shows it to the
// user (the window, the terminal mode, a test) supplies a view, and the message boxes go
// through the user interface in force.

#include <cstdint>
#include <string>

#include "app/decrypt_paths.h"
#include "unzip/unzip_component.h"

// What the command shows while it works. The window moves its controls; the terminal draws
// a bar on stderr.
class TDecryptView {
 public:
  virtual ~TDecryptView() = default;
  // The strip asking the user to wait, shown at once.
  virtual void ShowPleaseWait() = 0;
  // The wait strip gives way to the progress bar, shown at once.
  virtual void ShowProgressBar() = 0;
  virtual void SetProgress(int32_t percent) = 0;
  // Both strips hidden, the bar repainted.
  virtual void HideProgress() = 0;
  // The password field gets the focus with its text selected, for another try.
  virtual void ReturnFocusToPassword() = 0;
  // Before a final box: the window goes away.
  virtual void HideWindow() = 0;
};

enum class TDecryptOutcome {
  FolderExists,      // refused: a folder of that name is already there
  PasswordEmpty,     // asks again; the only outcome that lets the user try once more
  NothingExtracted,  // wrong password or an empty archive; nothing left behind
  Success,
  WriteFailure,  // the disk is full or refuses to be written; nothing left behind
  Failure,   // any other failure on the way (a damaged payload); nothing left behind
  Canceled,  // the user stopped it (window closed, Ctrl-C); nothing left behind, no box
  Ignored    // pressed again while a run is at work: nothing happens
};

class TDecryptCommand {
 public:
  explicit TDecryptCommand(TDecryptView& view);

  // One press of the decrypt button: exePath in the system's form, the password as typed.
  // Shows the outcome's box (none when canceled) and returns the outcome.
  //
  // The folder is restored as one transaction: into a private staging folder beside the copy
  // (platform/staging.h), which takes the folder's name in one step only once all of it is
  // there, and never takes a name anything has by then. Every other way out removes the
  // staging folder, as does the next run for one a killed run left.
  TDecryptOutcome Run(const std::string& exePath, const std::string& typedPassword);
  // The first step of Run alone: when the folder already exists, hides the window, shows the
  // folder-exists box and returns true. The terminal checks it before asking for a password.
  bool RefuseExistingFolder(const std::string& exePath);

  // True while Run is extracting (its extraction handles pending events, so the user can
  // press again or close the window meanwhile).
  bool Running() const { return running_; }
  // Stops a run at the next event the extraction fires; the run then cleans up. A signal
  // that asks the process to end (platform/interrupt.h) stops it alike.
  void Cancel() { cancel_requested_ = running_; }

  TUnZip UnZip1;

 private:
  void ConfigureUnZip();
  TDecryptOutcome Decrypt(const TDecryptPaths& paths, const std::string& password);
  TDecryptOutcome Restore(const TFolderHandle& parent, const TDecryptPaths& paths);
  bool Canceled() const;
  void ThrowIfCanceled() const;
  void NoteWriteFailure();
  TDecryptOutcome FailureAsTheSystemSaysIt();
  void Finish(TDecryptOutcome outcome, const TDecryptPaths& paths);
  void ShowOutcome(const std::string& text, const char* caption, uint32_t flags);

  TDecryptView& view_;
  bool running_ = false;
  bool cancel_requested_ = false;
  // Directory entries need no password, so a run can count entries and still have restored
  // none of the files; these notice it.
  bool wrong_password_seen_ = false;
  bool damaged_entry_seen_ = false;
  // A file or folder the disk refused (full, or not writable): the user can do something
  // about it, and must not take the copy for damaged.
  bool write_failure_seen_ = false;
};

// Whether the program goes on after the outcome (only an empty password lets it).
inline bool EndsTheProgram(TDecryptOutcome outcome) {
  return outcome != TDecryptOutcome::PasswordEmpty && outcome != TDecryptOutcome::Ignored;
}
