#pragma once
// Staging: what is restored is written under a private temporary name beside its final place
// and given that place by one rename that never replaces anything, or only what the user agreed
// to have replaced. Until then nobody can take the final name's content for the real thing,
// and a run that fails or is stopped removes its temporary on the way out.
//
// A run killed outright cannot remove anything; its temporaries carry a recognisable hidden name
// with the number of the process that made them, so a later run finds them (by that name, owned
// by the same user, their process gone) and removes them before it starts:
//     .NAME.restoring-PID-XXXXXX   a staging folder for the folder NAME
//     .NAME.part-PID-XXXXXX        a file on its way to the name NAME
// NAME is cut to its first 100 bytes (never inside a character) to keep within name limits.

#include <string>
#include <string_view>

#include "platform/file_services.h"
#include "platform/folder_handle.h"

// A fresh folder beside the folder it becomes, made private (rwx------) with a name nobody had.
class TStagingFolder {
 public:
  // Makes the staging folder for target (a single name) in parent, which must outlive this.
  // Made() is false when no folder could be made (LastErrorText tells why).
  TStagingFolder(const TFolderHandle& parent, std::string target);
  // Removes the staging folder with everything in it, unless it was committed.
  ~TStagingFolder();
  TStagingFolder(const TStagingFolder&) = delete;
  TStagingFolder& operator=(const TStagingFolder&) = delete;

  bool Made() const { return folder_.IsOpen(); }
  // The staging folder, open: everything restored is made through it.
  const TFolderHandle& Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  const std::string& Target() const { return target_; }

  // Gives the staging folder the target's name in one step. False, with nothing replaced, when
  // anything has the name by then (LastFailureKind() is NameTaken) or the system refuses; the
  // staging folder then stays until Discard or the destructor.
  bool Commit();
  // Removes the staging folder with everything in it; true when nothing of it is left.
  bool Discard();

  // Removes the staging folders for target in parent that runs now gone left behind (their
  // process no longer runs, and they belong to this user). Returns how many were removed;
  // those that could not be are left alone.
  static int SweepStale(const TFolderHandle& parent, std::string_view target);

 private:
  const TFolderHandle& parent_;
  std::string target_;
  std::string name_;
  TFolderHandle folder_;
  bool committed_ = false;
};

// A new file written under a temporary name in the folder of its final name.
class TStagedFile {
 public:
  // Creates the temporary file for name in folder (which must outlive this): exclusive, never
  // through a link, private (rw-------). Handle() is kInvalidHandle when it could not be.
  TStagedFile(const TFolderHandle& folder, std::string name);
  // Removes the temporary file unless it was committed. Closing the handle is the caller's.
  ~TStagedFile();
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  THandle Handle() const { return handle_; }
  const std::string& TemporaryName() const { return temporary_; }

  // Gives the file its final name in one step. With TReplace::Never it fails when anything has
  // the name by then; with TReplace::Allowed a file or link there is replaced (a folder never).
  // A failed commit leaves the temporary for the destructor to remove.
  bool Commit(TReplace replace);

  // Removes the temporary files in folder that runs now gone left behind (as above).
  static int SweepStale(const TFolderHandle& folder);

 private:
  const TFolderHandle& folder_;
  std::string name_;
  std::string temporary_;
  THandle handle_ = kInvalidHandle;
  bool committed_ = false;
};
