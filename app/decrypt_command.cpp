#include "app/decrypt_command.h"

#include <optional>

#include "app/application.h"
#include "app/messages.h"
#include "app/payload.h"
#include "platform/file_permissions.h"
#include "platform/file_services.h"
#include "platform/file_status.h"
#include "platform/user_interface.h"
#include "unzip/sealed_payload.h"
#include "unzip/unzip_errors.h"

namespace {

// The temporary archive lies inside the restored folder, whose own time and permission bits
// the extraction set last; taking the archive out must leave them as restored, also when the
// folder came back read-only.
void RemoveTemporaryArchive(const TDecryptPaths& paths) {
  const std::optional<TFileStatus> folder = LinkStatus(paths.FolderPath);
  const bool readOnly = folder && (folder->Mode & 0200) == 0;
  if (readOnly) FileSetPermissions(paths.FolderPath, folder->Mode | 0200);
  if (FileExists(paths.TempArchive)) DeleteFile(paths.TempArchive);
  if (!folder) return;
  if (readOnly) FileSetPermissions(paths.FolderPath, folder->Mode);
  SetModifiedTimeUtc(paths.FolderPath, folder->ModifiedSeconds);
}

}  // namespace

TDecryptCommand::TDecryptCommand(TDecryptView& view) : view_(view) { ConfigureUnZip(); }

void TDecryptCommand::ConfigureUnZip() {
  UnZip1.OnTotalPercentDone = [this](TUnZip&, int32_t percent) {
    ThrowIfCanceled();
    view_.SetProgress(percent);
  };
  // A cancel stops the extraction at the next event it fires.
  UnZip1.OnStartUnZipInfo = [this](TUnZip&, int32_t, int64_t, bool& stopNow) {
    stopNow = stopNow || cancel_requested_;
  };
  UnZip1.OnStartUnZip = [this](TUnZip&, int32_t, std::string&, bool&) { ThrowIfCanceled(); };
  UnZip1.OnEndUnZip = [this](TUnZip&, int32_t, const std::string&) { ThrowIfCanceled(); };
  UnZip1.OnSkippingFile = [this](TUnZip&, TSkipReason reason, const std::string&, int32_t, bool&) {
    if (reason == TSkipReason::srWrongPassword) {
      wrong_password_seen_ = true;
    } else {
      damaged_entry_seen_ = true;
    }
    ThrowIfCanceled();
  };
  UnZip1.OnBadCRC = [this](TUnZip&, uint32_t, uint32_t, int32_t) {
    damaged_entry_seen_ = true;
    ThrowIfCanceled();
  };
}

void TDecryptCommand::ThrowIfCanceled() const {
  if (cancel_requested_) throw EUserCanceled("Decryption was stopped by the user");
}

bool TDecryptCommand::ExtractPayload(const std::string& source, const std::string& destination) {
  return ::ExtractPayload(source, destination);
}

bool TDecryptCommand::DeleteFolderTree(const std::string& path) { return DeleteTree(path); }

TDecryptOutcome TDecryptCommand::Run(const std::string& exePath, const std::string& typedPassword) {
  // A second press while the first run is at work does nothing.
  if (running_) return TDecryptOutcome::Ignored;
  if (RefuseExistingFolder(exePath)) return TDecryptOutcome::FolderExists;
  const TDecryptPaths paths = DecryptPaths(exePath);
  const std::string password = Trim(typedPassword);
  if (password.empty()) {
    view_.ReturnFocusToPassword();
    Application().MessageBox(msg::kPasswordEmpty, msg::kNotice, msg::kNoticeFlags);
    return TDecryptOutcome::PasswordEmpty;
  }
  if (!DirectoryExists(paths.FolderPath)) CreateDir(paths.FolderPath);
  running_ = true;
  cancel_requested_ = false;
  wrong_password_seen_ = false;
  damaged_entry_seen_ = false;
  const TDecryptOutcome outcome = Decrypt(paths, password);
  running_ = false;
  cancel_requested_ = false;
  Finish(outcome, paths);
  return outcome;
}

bool TDecryptCommand::RefuseExistingFolder(const std::string& exePath) {
  const TDecryptPaths paths = DecryptPaths(exePath);
  if (!DirectoryExists(paths.FolderPath)) return false;
  ShowOutcome(msg::FolderExists(paths.BaseName), msg::kError, msg::kErrorFlags);
  return true;
}

TDecryptOutcome TDecryptCommand::Decrypt(const TDecryptPaths& paths, const std::string& password) {
  try {
    view_.ShowPleaseWait();
    SetScreenCursor(TCursor::crHourGlass);
    // A payload that was not written shows as a missing archive below.
    ExtractPayload(paths.ExePath, paths.TempArchive);
    view_.ShowProgressBar();
    UnZip1.SetZipName(paths.TempArchive);
    UnZip1.Password = password;
    UnZip1.LoadCatalogue();
    // A sealed payload is restored from the archive inside it, once its code vouched for all of it.
    switch (OpenSealedPayload(UnZip1)) {
      case TSealedOpen::WrongPassword:
        return TDecryptOutcome::NothingExtracted;
      case TSealedOpen::Damaged:
        return TDecryptOutcome::Failure;
      case TSealedOpen::NotSealed:
      case TSealedOpen::Opened:
        break;
    }
    UnZip1.SetDestDir(paths.ExeDirectory);
    UnZip1.RecreateDirs = true;
    UnZip1.DoAll = true;
    UnZip1.OverwriteMode = TUZOverwriteMode::Always;
    ThrowIfCanceled();
    const int32_t extracted = UnZip1.ExtractFiles();
    ThrowIfCanceled();
    if (extracted <= 0 || wrong_password_seen_) return TDecryptOutcome::NothingExtracted;
    return damaged_entry_seen_ ? TDecryptOutcome::Failure : TDecryptOutcome::Success;
  } catch (...) {
    // Every failure on the way, whatever raised it, ends in the same box.
    return cancel_requested_ ? TDecryptOutcome::Canceled : TDecryptOutcome::Failure;
  }
}

void TDecryptCommand::RemoveRestoredFolder(const TDecryptPaths& paths) {
  if (FileExists(paths.TempArchive)) DeleteFile(paths.TempArchive);
  if (DirectoryExists(paths.FolderPath)) DeleteFolderTree(paths.FolderPath);
}

void TDecryptCommand::ShowOutcome(const std::string& text, const char* caption, uint32_t flags) {
  view_.HideWindow();
  Application().MessageBox(text, caption, flags);
}

void TDecryptCommand::Finish(TDecryptOutcome outcome, const TDecryptPaths& paths) {
  switch (outcome) {
    case TDecryptOutcome::Success:
      RemoveTemporaryArchive(paths);
      view_.HideProgress();
      SetScreenCursor(TCursor::crDefault);
      ShowOutcome(msg::kSuccess, msg::kNotice, msg::kNoticeFlags);
      break;
    case TDecryptOutcome::NothingExtracted:
      RemoveRestoredFolder(paths);
      view_.HideProgress();
      SetScreenCursor(TCursor::crDefault);
      view_.ReturnFocusToPassword();
      ShowOutcome(msg::kNothingExtracted, msg::kError, msg::kErrorFlags);
      break;
    case TDecryptOutcome::Failure:
    case TDecryptOutcome::Canceled:
      view_.HideProgress();
      RemoveRestoredFolder(paths);
      SetScreenCursor(TCursor::crDefault);
      view_.ReturnFocusToPassword();
      if (outcome == TDecryptOutcome::Failure) {
        ShowOutcome(msg::kFailure, msg::kError, msg::kErrorFlags);
      } else {
        view_.HideWindow();  // the user stopped it: nothing more to say
      }
      break;
    case TDecryptOutcome::FolderExists:
    case TDecryptOutcome::PasswordEmpty:
    case TDecryptOutcome::Ignored:
      break;  // decided before anything was created
  }
}
