#pragma once
// The encrypt command: locks a folder into a packed copy of folder-decrypt from what the
// packer's window was given — checks the entries, asks before replacing an existing copy,
// packs, and on request reads the copy back and deletes the folder. It knows nothing of
// windows: the window supplies a view, and boxes go through the user interface in force.
// The packing runs on a worker thread while the command waits in the view, so the window
// keeps answering, moves its bar and can cancel.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "pack/folder_packer.h"
#include "platform/trash.h"

struct TEncryptRequest {
  std::string Folder;        // as the operating system names it
  std::string Password;      // as typed
  std::string Confirmation;  // as typed
  TPackCipher Cipher = TPackCipher::Sealed;
  bool DeleteFolder = false;
  std::string Program;                  // the folder-decrypt program to copy
  TPackTarget Target = NativeTarget();  // the system the copy runs on
};

class TEncryptView {
 public:
  virtual ~TEncryptView() = default;
  // Entries and buttons but 关闭 locked, the bar shown at 0.
  virtual void PackingStarted() = 0;
  // The bar at percent, with its text: the share, the time left and the file being read, or
  // the check's progress.
  virtual void SetProgress(int percent, const std::string& text) = 0;
  // Lets the user act for at most the given time (less when something happened).
  virtual void WaitForEvents(double seconds) = 0;
  // Everything unlocked again, the bar hidden.
  virtual void PackingEnded() = 0;
  // The password field gets the focus with its text selected, for another try.
  virtual void ReturnFocusToPassword() = 0;
};

enum class TEncryptOutcome {
  Refused,           // an entry was missing or wrong; the box said which
  Declined,          // the user said no: to replacing the copy, or to a weak password
  Packed,            // written, the folder left as it was
  PackedAndTrashed,  // written, checked, and the folder moved to the Trash
  PackedAndDeleted,  // written, checked, and the folder deleted for good (no Trash, and a yes)
  CheckFailed,       // written but not read back whole: removed again, the folder kept
  DeleteFailed,      // written and checked, but the folder was neither trashed nor deleted whole
  KeptIncomplete,    // written, but the folder holds what no copy can carry: kept
  Failed,            // the packing failed; nothing written
  Canceled,          // the user stopped it; nothing written, no box
  Ignored            // pressed again while a run is at work
};

class TEncryptCommand {
 public:
  explicit TEncryptCommand(TEncryptView& view) : view_(view) {}

  // One press of 加密: shows the outcome's box (none when canceled) and returns the outcome.
  TEncryptOutcome Run(const TEncryptRequest& request);

  bool Running() const { return running_; }
  // Stops the packing at its next chunk; it removes what it wrote.
  void Cancel() { cancel_requested_ = running_; }

  // Test hooks, empty in normal use. AfterChunk runs on the packing thread after every chunk
  // read (a test slows the packing there); BeforeCheck gets the written copy before it is
  // read back (a test damages it there).
  std::function<void()> AfterChunk;
  std::function<void(const std::string& output)> BeforeCheck;
  // Where a checked folder goes; a test puts another Trash here.
  std::function<TTrashOutcome(const std::string& folder)> MoveFolderToTrash = MoveToTrash;

 private:
  TEncryptOutcome Refuse(const std::string& text, bool focusPassword);
  TEncryptOutcome Pack(TPackRequest& request, TPackResult& result, std::string& reason);
  TEncryptOutcome CheckAndDelete(const TPackResult& result, const std::string& password);
  TEncryptOutcome RemoveFolder(const std::string& folder);
  TEncryptOutcome Report(TEncryptOutcome outcome, const std::string& output,
                         const std::string& folder, const std::string& reason);

  TEncryptView& view_;
  bool running_ = false;
  std::atomic<bool> cancel_requested_ = false;
};

enum class TCopyCheck { Whole, Damaged, Canceled };
// Reads the archive a packed copy carries back the way the copy finds it, and checks that
// every entry comes out whole with the password (CRC or authentication), writing nothing;
// expected is the number of entries packed. goOn hears the progress in percent and may
// answer false to stop the check.
TCopyCheck CheckPackedCopy(const std::string& packedCopy, const std::string& password,
                           int64_t expected, const std::function<bool(int32_t percent)>& goOn);
