#include "app/decrypt_command.h"

#include <optional>

#include "app/application.h"
#include "app/messages.h"
#include "app/payload.h"
#include "platform/file_services.h"
#include "platform/folder_handle.h"
#include "platform/interrupt.h"
#include "platform/staging.h"
#include "platform/user_interface.h"
#include "unzip/sealed_payload.h"
#include "unzip/unzip_errors.h"

namespace {

// The folder the packer put everything in: the first folder of the first entry that lies in
// one ("" for an archive of loose files). Its content is restored straight into the staging
// folder, which becomes the folder named after the copy, whatever the copy is called now.
std::string TopFolder(const TUnZip& unzip) {
  for (int32_t index = 0; index < unzip.EntryCount(); ++index) {
    const std::string directory = unzip.Entry(index).Directory();
    if (!directory.empty()) return directory.substr(0, directory.find('\\') + 1);
  }
  return {};
}

// The entry of the top folder itself, whose bits and time the restored folder takes; -1 when
// the archive has none.
int32_t TopFolderEntry(const TUnZip& unzip, const std::string& top) {
  for (int32_t index = 0; index < unzip.EntryCount(); ++index) {
    const TZipHeaderInfo entry = unzip.Entry(index);
    if (entry.IsDirectory() && entry.Directory() == top) return index;
  }
  return -1;
}

// Points the component away from the staging folder before that goes.
class TDestinationReset {
 public:
  explicit TDestinationReset(TUnZip& unzip) : unzip_(unzip) {}
  ~TDestinationReset() { unzip_.SetDestDir(""); }
  TDestinationReset(const TDestinationReset&) = delete;
  TDestinationReset& operator=(const TDestinationReset&) = delete;

 private:
  TUnZip& unzip_;
};

}  // namespace

TDecryptCommand::TDecryptCommand(TDecryptView& view) : view_(view) { ConfigureUnZip(); }

void TDecryptCommand::ConfigureUnZip() {
  UnZip1.OnTotalPercentDone = [this](TUnZip&, int32_t percent) {
    ThrowIfCanceled();
    view_.SetProgress(percent);
  };
  // A cancel stops the extraction at the next event it fires.
  UnZip1.OnStartUnZipInfo = [this](TUnZip&, int32_t, int64_t, bool& stopNow) {
    stopNow = stopNow || Canceled();
  };
  UnZip1.OnStartUnZip = [this](TUnZip&, int32_t, std::string&, bool&) { ThrowIfCanceled(); };
  UnZip1.OnEndUnZip = [this](TUnZip&, int32_t, const std::string&) { ThrowIfCanceled(); };
  UnZip1.OnSkippingFile = [this](TUnZip&, TSkipReason reason, const std::string&, int32_t, bool&) {
    switch (reason) {
      case TSkipReason::srWrongPassword:
        wrong_password_seen_ = true;
        break;
      case TSkipReason::srIsDestination:
        break;  // the top folder's own entry: the restored folder takes its bits at the end
      case TSkipReason::srCannotCreate:
      case TSkipReason::srAttributesNotSet:
        NoteWriteFailure();
        damaged_entry_seen_ = true;
        break;
      default:
        damaged_entry_seen_ = true;
        break;
    }
    ThrowIfCanceled();
  };
  UnZip1.OnBadCRC = [this](TUnZip&, uint32_t, uint32_t, int32_t) {
    damaged_entry_seen_ = true;
    ThrowIfCanceled();
  };
}

bool TDecryptCommand::Canceled() const { return cancel_requested_ || InterruptRequested(); }

void TDecryptCommand::ThrowIfCanceled() const {
  if (Canceled()) throw EUserCanceled("Decryption was stopped by the user");
}

// Read at once, while the system's answer to the failed call is still the last one.
void TDecryptCommand::NoteWriteFailure() {
  const TFailureKind kind = LastFailureKind();
  if (kind == TFailureKind::DiskFull || kind == TFailureKind::NoPermission)
    write_failure_seen_ = true;
}

// The outcome of a call the system refused just now: a write failure where it said so.
TDecryptOutcome TDecryptCommand::FailureAsTheSystemSaysIt() {
  NoteWriteFailure();
  return write_failure_seen_ ? TDecryptOutcome::WriteFailure : TDecryptOutcome::Failure;
}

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
  running_ = true;
  cancel_requested_ = false;
  wrong_password_seen_ = false;
  damaged_entry_seen_ = false;
  write_failure_seen_ = false;
  TDecryptOutcome outcome = Decrypt(paths, password);
  if (outcome != TDecryptOutcome::Success && Canceled()) outcome = TDecryptOutcome::Canceled;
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
    // Opened once: whatever the copy's folder is called or replaced by meanwhile, the staging
    // folder is made, filled and renamed in this one.
    const TFolderHandle parent = TFolderHandle::Open(paths.ExeDirectory);
    if (!parent.IsOpen()) return FailureAsTheSystemSaysIt();
    // The archive is read where it lies, inside the copy.
    if (!OpenPayload(UnZip1, paths.ExePath)) return TDecryptOutcome::Failure;
    view_.ShowProgressBar();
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
    return Restore(parent, paths);
  } catch (...) {
    // Every other failure on the way, whatever raised it, ends in the same box; a file the disk
    // did not take was noted where it failed.
    if (write_failure_seen_) return TDecryptOutcome::WriteFailure;
    return TDecryptOutcome::Failure;
  }
}

TDecryptOutcome TDecryptCommand::Restore(const TFolderHandle& parent, const TDecryptPaths& paths) {
  // What killed runs left for this folder holds plaintext nobody will finish: it goes first.
  TStagingFolder::SweepStale(parent, paths.BaseName);
  // Removed on every way out below but the commit, exceptions included.
  TStagingFolder staging(parent, paths.BaseName);
  if (!staging.Made()) return FailureAsTheSystemSaysIt();
  const TDestinationReset reset(UnZip1);
  UnZip1.SetDestFolder(staging.Folder(), TUnZip::TDestFolderKind::Fresh);
  const std::string top = TopFolder(UnZip1);
  const int32_t topEntry = top.empty() ? -1 : TopFolderEntry(UnZip1, top);
  UnZip1.SetRootDir(top);
  UnZip1.RecreateDirs = true;
  UnZip1.DoAll = true;
  UnZip1.OverwriteMode = TUZOverwriteMode::Always;
  ThrowIfCanceled();
  int32_t extracted = 0;
  try {
    extracted = UnZip1.ExtractFiles();
  } catch (const ECantWriteUCF&) {
    // A file the disk did not take: the system's reason is read now, before removing the
    // staging folder on the way out makes calls of its own.
    NoteWriteFailure();
    throw;
  }
  ThrowIfCanceled();
  if (write_failure_seen_) return TDecryptOutcome::WriteFailure;
  // The top folder's own entry is restored too: as the folder itself, an empty one included.
  if (topEntry >= 0) ++extracted;
  if (extracted <= 0 || wrong_password_seen_) return TDecryptOutcome::NothingExtracted;
  if (damaged_entry_seen_) return TDecryptOutcome::Failure;
  // Everything inside has its bits and time by now; the folder itself takes its own last.
  if (!UnZip1.FinishFolderAs(topEntry, staging.Folder())) return FailureAsTheSystemSaysIt();
  if (staging.Commit()) return TDecryptOutcome::Success;
  // Something took the folder's name while the folder was restored: it is left as it is.
  if (LastFailureKind() == TFailureKind::NameTaken) return TDecryptOutcome::FolderExists;
  return FailureAsTheSystemSaysIt();
}

void TDecryptCommand::ShowOutcome(const std::string& text, const char* caption, uint32_t flags) {
  view_.HideWindow();
  Application().MessageBox(text, caption, flags);
}

void TDecryptCommand::Finish(TDecryptOutcome outcome, const TDecryptPaths& paths) {
  if (outcome == TDecryptOutcome::PasswordEmpty || outcome == TDecryptOutcome::Ignored) return;
  view_.HideProgress();
  SetScreenCursor(TCursor::crDefault);
  switch (outcome) {
    case TDecryptOutcome::Success:
      ShowOutcome(msg::kSuccess, msg::kNotice, msg::kNoticeFlags);
      break;
    case TDecryptOutcome::FolderExists:
      // Reached here only when the name was taken while the folder was restored.
      ShowOutcome(msg::FolderExists(paths.BaseName), msg::kError, msg::kErrorFlags);
      break;
    case TDecryptOutcome::NothingExtracted:
      view_.ReturnFocusToPassword();
      ShowOutcome(msg::kNothingExtracted, msg::kError, msg::kErrorFlags);
      break;
    case TDecryptOutcome::WriteFailure:
      view_.ReturnFocusToPassword();
      ShowOutcome(msg::kWriteFailure, msg::kError, msg::kErrorFlags);
      break;
    case TDecryptOutcome::Failure:
      view_.ReturnFocusToPassword();
      ShowOutcome(msg::kFailure, msg::kError, msg::kErrorFlags);
      break;
    case TDecryptOutcome::Canceled:
      view_.ReturnFocusToPassword();
      view_.HideWindow();  // the user stopped it: nothing more to say
      break;
    case TDecryptOutcome::PasswordEmpty:
    case TDecryptOutcome::Ignored:
      break;  // decided before anything was created
  }
}
