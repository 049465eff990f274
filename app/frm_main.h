#pragma once
// frmMain: the program's one window. It asks for the folder password, and its
// decrypt button restores the folder that this copy of the program carries.

#include <QWidget>
#include <string>

#include "app/decrypt_paths.h"
#include "unzip/unzip_component.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TfrmMain : public QWidget {
 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The controls, in creation order; the window owns them.
  QLabel* Label3 = nullptr;
  QLabel* Image1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* Panel1 = nullptr;
  TUnZip UnZip1;

  // The decrypt command.
  void Button1Click();
  // Closes the window, which ends the program.
  void Button2Click();
  void UnZip1TotalPercentDone(TUnZip& sender, int32_t percent);

  // Copies the archive carried behind source into destination.
  bool ExtractPayload(const std::string& source, const std::string& destination);
  // Removes a directory with everything in it, without asking; never follows links.
  bool DeleteFolderTree(const std::string& path);

  // True while the decrypt command is at work (its extraction handles pending events).
  bool Running() const { return running_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class TOutcome { Success, NothingExtracted, Failure, Canceled };

  void CreateControls();
  void ConfigureUnZip();
  TOutcome Decrypt(const TDecryptPaths& paths, const std::string& password);
  void ThrowIfCanceled() const;
  void HideProgress();
  void RemoveRestoredFolder(const TDecryptPaths& paths);
  void ReturnFocusToPassword();
  void Finish(TOutcome outcome, const TDecryptPaths& paths);
  void ShowOutcome(const char* text, const char* caption, uint32_t flags);

  bool running_ = false;
  bool cancel_requested_ = false;
  // Directory entries need no password, so a run can count entries and still
  // have restored none of the files; these notice it.
  bool wrong_password_seen_ = false;
  bool damaged_entry_seen_ = false;
};
