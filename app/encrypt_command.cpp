/*
 * Runs the packer's encrypt button. It first checks the request and asks the user anything it
 * needs to before writing. It then packs on a worker thread while the calling thread polls the
 * view, redrawing the bar from shared atomic counters and a mutex-guarded entry name. When the
 * folder is to be deleted, a copy that left nothing out is read back with CheckPackedCopy, which
 * test-extracts every entry. Only a whole copy lets the folder go to the Trash or, with the user's
 * yes, be deleted. Report turns each outcome into its box.
 */
#include "app/encrypt_command.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "app/decrypt_paths.h"
#include "app/encrypt_messages.h"
#include "app/payload.h"
#include "platform/file_paths.h"
#include "platform/file_services.h"
#include "platform/path_text.h"
#include "platform/user_interface.h"
#include "unzip/sealed_payload.h"
#include "unzip/unzip_component.h"
#include "unzip/unzip_errors.h"

namespace {

// How long the window may wait for events before the bar moves again.
constexpr double kPollSeconds = 0.05;
constexpr uint32_t kErrorFlags = MB_OK | MB_ICONERROR;
constexpr uint32_t kNoticeFlags = MB_OK | MB_ICONINFORMATION;
constexpr uint32_t kQuestionFlags = MB_YESNO | MB_ICONQUESTION;

}  // namespace

// Uses its own TUnZip, so a check shares no handlers or state with any other extraction.
TCopyCheck CheckPackedCopy(const std::string& packedCopy, const std::string& password,
                           int64_t expected, const std::function<bool(int32_t percent)>& goOn) {
  TUnZip unzip;
  // Read where it lies, as the copy itself reads it.
  if (!OpenPayload(unzip, FromOsPath(packedCopy))) return TCopyCheck::Damaged;
  bool damaged = false;
  // Any skip, a wrong password included, marks damage: the password is the one just packed with,
  // so nothing should be skipped.
  unzip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int32_t) { damaged = true; };
  unzip.OnSkippingFile = [&](TUnZip&, TSkipReason, const std::string&, int32_t, bool&) {
    damaged = true;
  };
  unzip.OnTotalPercentDone = [&](TUnZip&, int32_t percent) {
    // Throwing from the progress handler unwinds out of the extraction; the catch below turns it
    // into Canceled.
    if (goOn && !goOn(percent)) throw EUserCanceled("The check was stopped by the user");
  };
  try {
    unzip.Password = password;
    unzip.LoadCatalogue();
    const TSealedOpen sealed = OpenSealedPayload(unzip);
    // NotSealed and Opened go on to the test extraction of the archive itself.
    if (sealed == TSealedOpen::WrongPassword || sealed == TSealedOpen::Damaged)
      return TCopyCheck::Damaged;
    unzip.TestOnly = true;
    unzip.DoAll = true;
    unzip.RecreateDirs = true;
    const int32_t passed = unzip.ExtractFiles();
    // Both counts must match: with expected 10, a run that passes 9, or a catalogue of 11 entries,
    // is Damaged.
    const bool whole = !damaged && passed == expected && unzip.EntryCount() == expected;
    return whole ? TCopyCheck::Whole : TCopyCheck::Damaged;
  } catch (const EUserCanceled&) {
    return TCopyCheck::Canceled;
  } catch (...) {
    return TCopyCheck::Damaged;  // a catalogue that does not load is damage too
  }
}

TEncryptOutcome TEncryptCommand::Run(const TEncryptRequest& request) {
  // Every refusal below returns before running_ is set, so nothing needs undoing.
  if (running_) return TEncryptOutcome::Ignored;
  if (Trim(request.Folder).empty()) return Refuse(encrypt_msg::kNoFolder, false);
  if (!DirectoryExists(FromOsPath(request.Folder)))
    return Refuse(encrypt_msg::FolderMissing(request.Folder), false);
  // The packed copy trims what is typed into it, so the password is trimmed alike.
  const std::string password = Trim(request.Password);
  if (password.empty()) return Refuse(encrypt_msg::kPasswordEmpty, true);
  // Compared as typed, not trimmed, so the two entries must match even in surrounding spaces.
  if (request.Password != request.Confirmation) return Refuse(encrypt_msg::kPasswordsDiffer, true);
  const TPasswordStrength strength = EstimatePasswordStrength(password);
  // Any answer but yes, closing the box included, declines the weak password.
  if (strength.Rating == TPasswordRating::Weak &&
      ShowMessageBox(encrypt_msg::WeakPassword(strength), encrypt_msg::kNotice,
                     MB_YESNO | MB_ICONWARNING) != IDYES) {
    view_.ReturnFocusToPassword();
    return TEncryptOutcome::Declined;
  }
  TPackRequest pack;
  pack.Folder = PathOf(request.Folder);
  pack.Target = request.Target;
  pack.Password = password;
  pack.Program = PathOf(request.Program);
  pack.Cipher = request.Cipher;
  const std::string output = TextOf(DefaultOutputOf(pack.Folder, pack.Target));
  // The output name follows from folder and target alone, so an existing file is replaced only
  // after a yes, through Force.
  if (FileExists(FromOsPath(output))) {
    if (ShowMessageBox(encrypt_msg::ReplaceOutput(output), encrypt_msg::kNotice, kQuestionFlags) !=
        IDYES)
      return TEncryptOutcome::Declined;
    pack.Force = true;
  }
  // Set only after every question, so a second press during packing returns Ignored.
  running_ = true;
  cancel_requested_ = false;
  view_.PackingStarted();
  SetScreenCursor(TCursor::crHourGlass);
  TPackResult result;
  std::string reason;
  TEncryptOutcome outcome = Pack(pack, result, reason);
  // A fifo, socket or device left out of the copy would be lost with the folder.
  if (outcome == TEncryptOutcome::Packed && request.DeleteFolder)
    outcome =
        result.LeftOut > 0 ? TEncryptOutcome::KeptIncomplete : CheckAndDelete(result, password);
  running_ = false;
  cancel_requested_ = false;
  view_.PackingEnded();
  SetScreenCursor(TCursor::crDefault);
  return Report(outcome, output, request.Folder, reason);
}

TEncryptOutcome TEncryptCommand::Refuse(const std::string& text, bool focusPassword) {
  if (focusPassword) view_.ReturnFocusToPassword();
  ShowMessageBox(text, encrypt_msg::kError, kErrorFlags);
  return TEncryptOutcome::Refused;
}

TEncryptOutcome TEncryptCommand::Pack(TPackRequest& request, TPackResult& result,
                                      std::string& reason) {
  // Written on the worker thread and read by the polling loop while both run at once, hence
  // atomic.
  std::atomic<uint64_t> done = 0, total = 0;
  std::atomic<bool> finished = false;
  std::mutex entryLock;
  std::string entry;
  std::exception_ptr failure;
  request.OnProgress = [&](uint64_t bytesDone, uint64_t bytesTotal) {
    total = bytesTotal;
    done = bytesDone;
    // Runs on the worker thread, not the window's.
    if (AfterChunk) AfterChunk();
  };
  request.OnEntry = [&](const std::string& name) {
    const std::lock_guard<std::mutex> hold(entryLock);
    entry = name;
  };
  // The packer polls this flag, which Cancel sets from the window while the loop below waits for
  // events.
  request.Canceled = [this] { return cancel_requested_.load(); };
  const auto start = std::chrono::steady_clock::now();
  // Captures locals by reference; every path out of this function joins it first, so they outlive
  // it.
  std::thread worker([&] {
    try {
      result = PackFolder(request, [](const std::string&) {});
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  });
  try {
    // Each pass redraws the bar, then lets the window handle events for up to kPollSeconds, where
    // a cancel press can land.
    while (!finished) {
      TPackProgress progress;
      progress.Done = done;
      progress.Total = total;
      progress.Elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      {
        const std::lock_guard<std::mutex> hold(entryLock);
        progress.Entry = entry;
      }
      view_.SetProgress(progress.Percent(), encrypt_msg::Progress(progress));
      view_.WaitForEvents(kPollSeconds);
    }
  } catch (...) {
    cancel_requested_ = true;
    worker.join();
    throw;
  }
  worker.join();
  // The join makes the worker's writes to result and failure visible here.
  if (!failure) return TEncryptOutcome::Packed;
  try {
    // Rethrown only to sort the worker's exception by type.
    std::rethrow_exception(failure);
  } catch (const EPackCanceled&) {
    return TEncryptOutcome::Canceled;
  } catch (const EPackWriteError&) {
    // A write error names the output path the copy was going to.
    reason = encrypt_msg::WriteFailed(TextOf(DefaultOutputOf(request.Folder, request.Target)));
  } catch (const std::exception& e) {
    reason = encrypt_msg::PackFailed(e.what());
  }
  return TEncryptOutcome::Failed;
}

TEncryptOutcome TEncryptCommand::CheckAndDelete(const TPackResult& result,
                                                const std::string& password) {
  const std::string output = TextOf(result.Output);
  if (BeforeCheck) BeforeCheck(output);
  view_.SetProgress(0, encrypt_msg::Checking(0));
  // The check reports its percent on the bar and stops as soon as a cancel is requested.
  const TCopyCheck check = CheckPackedCopy(output, password, result.Entries, [this](int32_t p) {
    view_.SetProgress(p, encrypt_msg::Checking(p));
    return !cancel_requested_;
  });
  if (check != TCopyCheck::Whole) {
    // A copy that does not restore the folder is worth nothing; one the user stopped the
    // check of is taken back with the rest of the run.
    DeleteFile(FromOsPath(output));
    return check == TCopyCheck::Canceled ? TEncryptOutcome::Canceled : TEncryptOutcome::CheckFailed;
  }
  // Only a copy found whole lets the folder be removed.
  return RemoveFolder(FromOsPath(TextOf(result.Folder)));
}

// Into the Trash, where the user can take it back; deleted for good only where no Trash can
// take it and the user says so.
TEncryptOutcome TEncryptCommand::RemoveFolder(const std::string& folder) {
  // Trashed and Failed end here; only NoTrash falls through to ask about deleting for good.
  switch (MoveFolderToTrash(folder)) {
    case TTrashOutcome::Trashed:
      return TEncryptOutcome::PackedAndTrashed;
    case TTrashOutcome::Failed:
      return TEncryptOutcome::DeleteFailed;
    case TTrashOutcome::NoTrash:
      break;
  }
  // No keeps the folder and reports the copy as plainly packed.
  if (ShowMessageBox(encrypt_msg::NoTrash(ToOsPath(folder)), encrypt_msg::kNotice,
                     MB_YESNO | MB_ICONWARNING) != IDYES)
    return TEncryptOutcome::Packed;
  // Either a failed DeleteTree or a folder still present afterwards gives DeleteFailed.
  if (!DeleteTree(folder) || DirectoryExists(folder)) return TEncryptOutcome::DeleteFailed;
  return TEncryptOutcome::PackedAndDeleted;
}

TEncryptOutcome TEncryptCommand::Report(TEncryptOutcome outcome, const std::string& output,
                                        const std::string& folder, const std::string& reason) {
  switch (outcome) {
    case TEncryptOutcome::Packed:
      ShowMessageBox(encrypt_msg::Packed(output), encrypt_msg::kNotice, kNoticeFlags);
      break;
    case TEncryptOutcome::PackedAndTrashed:
      ShowMessageBox(encrypt_msg::PackedAndTrashed(output), encrypt_msg::kNotice, kNoticeFlags);
      break;
    case TEncryptOutcome::PackedAndDeleted:
      ShowMessageBox(encrypt_msg::PackedAndDeleted(output), encrypt_msg::kNotice, kNoticeFlags);
      break;
    case TEncryptOutcome::CheckFailed:
      ShowMessageBox(encrypt_msg::CheckFailed(output), encrypt_msg::kError, kErrorFlags);
      break;
    case TEncryptOutcome::DeleteFailed:
      ShowMessageBox(encrypt_msg::DeleteFailed(output, folder), encrypt_msg::kError, kErrorFlags);
      break;
    case TEncryptOutcome::KeptIncomplete:
      ShowMessageBox(encrypt_msg::KeptIncomplete(output, folder), encrypt_msg::kNotice,
                     kNoticeFlags);
      break;
    case TEncryptOutcome::Failed:
      // Failed shows the reason Pack composed, since only Pack saw the exception.
      ShowMessageBox(reason, encrypt_msg::kError, kErrorFlags);
      break;
    default:
      break;  // canceled: the user knows; the others were answered before the packing
  }
  return outcome;
}
